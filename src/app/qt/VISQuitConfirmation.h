#pragma once

#include <string>
#include <vector>

class QWidget;

// The question before the user's Quit while documents are open for editing: they are taken up
// again at the next login, so quitting loses nothing, but the user should know it.
class VISQuitConfirmation {
 public:
  // True when the agent may quit: at once with nothing open for editing (their names), else
  // when the user chooses "Quit".
  static bool confirm(QWidget* parent, const std::vector<std::string>& editing);
};
