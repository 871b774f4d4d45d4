#pragma once

#include <string>
#include <string_view>

// Turns a byte stream that arrives in arbitrary chunks into valid UTF-8 text. A sequence cut
// between two chunks is held back until its rest arrives; bytes that can never form a valid
// sequence become U+FFFD (one per maximal invalid subpart, as the Unicode standard recommends).
class VISUTF8StreamDecoder {
 public:
  // The text that the bytes complete; an incomplete trailing sequence is kept for later.
  std::string decode(std::string_view bytes);
  // Ends the stream: a sequence still held back is invalid and gives U+FFFD.
  std::string finish();

  // Decodes a complete buffer in one go.
  static std::string decodeAll(std::string_view bytes);

 private:
  std::string pending_;
};
