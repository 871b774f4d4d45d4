#pragma once

#include <functional>
#include <string>

#include "foundation/VISTypes.h"

// What the tray and the main window do for a listed document, on the main thread.
struct VISDocumentActions {
  // The user's word that editing is over (the document manager's unique title).
  std::function<void(const std::string& uniqueTitle)> finishEditing;
  // Opens the folder that holds the file in the file manager.
  std::function<void(const VISPath& file)> showInFolder;
};
