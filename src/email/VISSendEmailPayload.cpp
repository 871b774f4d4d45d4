#include "email/VISSendEmailPayload.h"

#include "json/VISClassInfoBuilder.h"

const VISPayloadMembers<VISSendEmailPayload>& VISSendEmailPayload::members() {
  using Self = VISSendEmailPayload;
  // The template is a document of the library, so its id is the query's document id.
  static const VISPayloadMembers<Self> members{
      {.field = &Self::emailTemplateId_,
       .json = "emailTemplateId",
       .query = "DOCUMENTID",
       .log = "Email Template ID",
       .minimum = 1,
       .error = "emailTemplateId must be greater than zero"},
  };
  return members;
}

const VISClassInfo& VISSendEmailPayload::staticClassInfo() {
  static const VISClassInfo info = [] {
    VISClassInfoBuilder<VISSendEmailPayload> builder("VISSendEmailPayload",
                                                     &VISSignaturePayload::staticClassInfo());
    members().addTo(builder);
    return builder.build();
  }();
  return info;
}

bool VISSendEmailPayload::shouldSerialize(const std::string& member) const {
  return classInfo().declaresMember(member);
}

bool VISSendEmailPayload::validate(VISError* error) const {
  return VISSignaturePayload::validate(error) && members().validate(*this, error);
}

std::map<std::string, std::string> VISSendEmailPayload::createAutomationManagerQueryDictionary()
    const {
  std::map<std::string, std::string> query{{"SOURCE", "DOCLIB"}};
  members().addQuery(*this, &query);
  return query;
}

VISLogEntries VISSendEmailPayload::createLogDictionary() const {
  return members().logEntries(*this);
}

std::string VISSendEmailPayload::description() const {
  return members().description(*this);
}
