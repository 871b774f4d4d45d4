#include "foundation/VISPhraseText.h"

#include <cctype>

namespace {

// Length of the line break starting at `at`, 0 when there is none.
std::size_t lineBreakLength(const std::string& text, std::size_t at) {
  unsigned char c = static_cast<unsigned char>(text[at]);
  if (c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
  if (c == 0xC2 && text.compare(at, 2, "\xC2\x85") == 0) return 2;
  if (c == 0xE2 &&
      (text.compare(at, 3, "\xE2\x80\xA8") == 0 || text.compare(at, 3, "\xE2\x80\xA9") == 0)) {
    return 3;
  }
  return 0;
}

// Names sort punctuation and symbols first, then digits, then letters, as the desktop's file
// lists do; within a group by the lower-case character.
int sortRank(unsigned char c) {
  if (std::isalpha(c)) return 2;
  return std::isdigit(c) ? 1 : 0;
}

}  // namespace

std::vector<std::string> VISPhraseText::lines(const std::string& text) {
  std::vector<std::string> result;
  std::string current;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = lineBreakLength(text, at);
    if (length == 0) {
      current += text[at++];
      continue;
    }
    if (!current.empty()) result.push_back(current);
    current.clear();
    at += length;
  }
  if (!current.empty()) result.push_back(current);
  return result;
}

std::string VISPhraseText::upperCase(const std::string& text) {
  std::string result = text;
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

std::string VISPhraseText::trimBlanks(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool VISPhraseText::naturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) &&
        std::isdigit(static_cast<unsigned char>(b[j]))) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      std::string na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
      na.erase(0, na.find_first_not_of('0'));
      nb.erase(0, nb.find_first_not_of('0'));
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
      continue;
    }
    unsigned char ua = static_cast<unsigned char>(a[i]);
    unsigned char ub = static_cast<unsigned char>(b[j]);
    if (sortRank(ua) != sortRank(ub)) return sortRank(ua) < sortRank(ub);
    int ca = std::tolower(ua);
    int cb = std::tolower(ub);
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
  return a < b;
}
