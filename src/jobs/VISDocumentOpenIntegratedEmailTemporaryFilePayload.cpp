/*
 * Describes a temporary e-mail file by a table with one text member, filePath, and gives the
 * payload its source and the standard opener.
 */
#include "jobs/VISDocumentOpenIntegratedEmailTemporaryFilePayload.h"

#include "jobs/VISStandardDocumentOpener.h"

VISDocumentOpenIntegratedEmailTemporaryFilePayload::
    VISDocumentOpenIntegratedEmailTemporaryFilePayload()
    : VISDescribedDocumentPayload(kSource, "Integrated Email Temporary File") {
  setDocumentOpener(std::make_shared<VISStandardDocumentOpener>());
}

const VISPayloadMembers<VISDocumentOpenIntegratedEmailTemporaryFilePayload>&
VISDocumentOpenIntegratedEmailTemporaryFilePayload::members() {
  using Self = VISDocumentOpenIntegratedEmailTemporaryFilePayload;
  // A text member has no minimum. It carries two error texts instead, one for a missing path and
  // one for a path that is not relative. The names differ by use: filePath in JSON, FILEPATH in
  // the query and relativeTemporaryPath as the label.
  static const VISPayloadMembers<Self> members{
      {.field = &Self::filePath_,
       .json = "filePath",
       .query = "FILEPATH",
       .log = "Relative Temporary Path",
       .error = "filePath is nil",
       .notRelativeError = "filePath must be a relative path",
       .label = "relativeTemporaryPath"},
  };
  return members;
}

const VISClassInfo& VISDocumentOpenIntegratedEmailTemporaryFilePayload::staticClassInfo() {
  static const VISClassInfo info =
      describedClassInfo<VISDocumentOpenIntegratedEmailTemporaryFilePayload>(
          "VISDocumentOpenIntegratedEmailTemporaryFilePayload");
  return info;
}
