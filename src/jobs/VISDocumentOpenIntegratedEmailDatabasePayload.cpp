/*
 * Describes an e-mail part by a table of two numeric members, emailId and partId, which the base
 * template takes from members(), and gives the payload its source and the standard opener.
 */
#include "jobs/VISDocumentOpenIntegratedEmailDatabasePayload.h"

#include "jobs/VISStandardDocumentOpener.h"

VISDocumentOpenIntegratedEmailDatabasePayload::VISDocumentOpenIntegratedEmailDatabasePayload()
    : VISDescribedDocumentPayload(kSource, "Integrated Email Database") {
  setDocumentOpener(std::make_shared<VISStandardDocumentOpener>());
}

const VISPayloadMembers<VISDocumentOpenIntegratedEmailDatabasePayload>&
VISDocumentOpenIntegratedEmailDatabasePayload::members() {
  using Self = VISDocumentOpenIntegratedEmailDatabasePayload;
  // The minimums differ on purpose of the error texts: emailId 0 is refused, while partId 0 is
  // valid. Designated initializers must keep the order in which the fields are declared.
  static const VISPayloadMembers<Self> members{
      {.field = &Self::emailId_,
       .json = "emailId",
       .query = "EMAILID",
       .log = "Email ID",
       .minimum = 1,
       .error = "EmailId must be greater than zero"},
      {.field = &Self::partId_,
       .json = "partId",
       .query = "PARTID",
       .log = "Part ID",
       .minimum = 0,
       .error = "PartId must be greater or equal to zero"},
  };
  return members;
}

const VISClassInfo& VISDocumentOpenIntegratedEmailDatabasePayload::staticClassInfo() {
  static const VISClassInfo info =
      describedClassInfo<VISDocumentOpenIntegratedEmailDatabasePayload>(
          "VISDocumentOpenIntegratedEmailDatabasePayload");
  return info;
}
