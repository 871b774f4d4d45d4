#pragma once

#include <memory>

class VISApplicationWrappers;
class VISFileIOWrappers;
class VISLocalizationManagers;
class VISLogging;
class VISNotificationManagers;
class VISOrviaCommunications;
class VISSecuritySystemWrappers;
class VISSystemWrappers;
class VISWebServiceIdentifier;

// The collaborators of the certificate work of one web service: the cryptography manager is made
// with them and hands them on to the installers it makes (the Firefox installer takes what it
// needs of them). Whether a member may be null:
//   orviaCommunications  may be null: nothing is downloaded (the cryptography manager only)
//   application          may be null: there is no downloads folder, so nothing is downloaded;
//                        certutil is looked for on the PATH
//   fileIO, system       never
//   securitySystem       may be null: no certificate is read or imported, so none is installed
//   log                  may be null: nothing is logged
//   notifier, localizer  may be null: nothing is shown
//   identifier           may be null: the browser is taken to be no Firefox, and the phrases
//                        are those the localizer gives for no session
// Every member has an initializer, so that a designated initializer may leave any out.
struct VISSecurityContext {
  // The session's Automation Manager client: the certificates are the server's resources.
  std::shared_ptr<VISOrviaCommunications> orviaCommunications{};
  std::shared_ptr<VISApplicationWrappers> application{};
  std::shared_ptr<VISFileIOWrappers> fileIO{};
  std::shared_ptr<VISSystemWrappers> system{};
  std::shared_ptr<VISSecuritySystemWrappers> securitySystem{};
  std::shared_ptr<VISLogging> log{};
  std::shared_ptr<VISNotificationManagers> notifier{};
  std::shared_ptr<VISLocalizationManagers> localizer{};
  // The web service's session: its browser and the language of its phrases.
  std::shared_ptr<VISWebServiceIdentifier> identifier{};
};
