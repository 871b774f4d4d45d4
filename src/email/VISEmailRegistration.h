#pragma once

class VISRequestKinds;

// The e-mail and CV-import requests for the table of request kinds, and their payload classes
// for the JSON reader. Calling registerClasses again is harmless.
class VISEmailRegistration {
 public:
  static void registerClasses();
  // SENDEMAIL made into a VISSendEmailJob, SAVEFILESTODOCLIB into a VISSaveFilesToDoclib.
  // Registers the classes too.
  static void addRequestKinds(VISRequestKinds& kinds);
};
