#pragma once

#include <string>
#include <vector>

// The text rules of the server's phrase lines.
class VISPhraseText {
 public:
  // Split at every line-break character (LF, CR, VT, FF, NEL, LS, PS); empty lines are dropped.
  static std::vector<std::string> lines(const std::string& text);
  static std::string upperCase(const std::string& text);
  // Blanks and tabs removed from both ends.
  static std::string trimBlanks(const std::string& text);
  // Natural order for names: runs of digits compare as numbers, letters without case.
  static bool naturalLess(const std::string& a, const std::string& b);
};
