#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One window of the window list. Windows of type dock or desktop carry the owner name "Dock".
struct VISWindowInfo {
  uint32_t windowNumber = 0;
  long ownerPID = 0;                // 0 when the window names no process
  std::string ownerName;            // executable file name of the owner, "Dock" for dock/desktop
  std::optional<std::string> name;  // the title; none when the window has none
  bool onScreen = true;             // mapped (viewable)
};
