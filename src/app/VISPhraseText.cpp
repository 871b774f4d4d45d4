#include "app/VISPhraseText.h"

#include <cctype>

namespace {

// Length of the line break starting at `at`, 0 when there is none.
std::size_t lineBreakLength(const std::string& text, std::size_t at) {
  unsigned char c = static_cast<unsigned char>(text[at]);
  if (c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
  if (c == 0xC2 && text.compare(at, 2, "\xC2\x85") == 0) return 2;
  if (c == 0xE2 && (text.compare(at, 3, "\xE2\x80\xA8") == 0 ||
                    text.compare(at, 3, "\xE2\x80\xA9") == 0)) {
    return 3;
  }
  return 0;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four-digit value of a backslash-u escape at `at`, or -1.
long escapeAt(const std::string& text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  long value = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    int digit = hexValue(text[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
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

std::string VISPhraseText::utf8(unsigned long cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::string VISPhraseText::unescapeUnicode(const std::string& text) {
  std::string result;
  for (std::size_t at = 0; at < text.size();) {
    long value = escapeAt(text, at);
    if (value < 0) {
      result += text[at++];
      continue;
    }
    if (value >= 0xD800 && value <= 0xDBFF) {
      long low = escapeAt(text, at + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        result += utf8(0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00));
        at += 12;
        continue;
      }
    }
    if (value >= 0xD800 && value <= 0xDFFF) {  // a lone surrogate names no character
      result += text[at++];
      continue;
    }
    result += utf8(static_cast<unsigned long>(value));
    at += 6;
  }
  return result;
}

std::string VISPhraseText::unescapeControlCharacters(const std::string& text) {
  return replaceAll(replaceAll(replaceAll(text, "\\n", "\n"), "\\r", "\r"), "\\t", "\t");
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
    int ca = std::tolower(static_cast<unsigned char>(a[i]));
    int cb = std::tolower(static_cast<unsigned char>(b[j]));
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
  return a < b;
}
