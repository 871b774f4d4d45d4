#pragma once

// What the job manager asks of the user-privacy check before every document job: may the agent
// read other programs' window titles? (Implemented by the shell's privacy check.)
class VISUserPrivacyChecks {
 public:
  virtual ~VISUserPrivacyChecks() = default;
  virtual bool checkPermission() = 0;
};
