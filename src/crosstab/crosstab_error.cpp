#include "crosstab/crosstab_error.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace lorvane::crosstab {

CrosstabError::CrosstabError(ErrorKind kind, const std::string& message)
    : AutomationError(kind == ErrorKind::Input ? kInputErrorNumber : kWorkErrorNumber, u"lorvane.crosstab",
                      utf16(message)),
      kind_(kind) {}

void raise_input(const std::string& message) {
  throw CrosstabError(ErrorKind::Input, message);
}

void raise_work(const std::string& message) {
  throw CrosstabError(ErrorKind::Work, message);
}

namespace {

// The length of the UTF-8 sequence at `i` in `s` (1 to 4) and its code point, or 0 for a byte that starts
// none (ICU's well-formedness rule: no overlong forms, surrogates or values beyond U+10FFFF).
size_t utf8_sequence(std::string_view s, size_t i, UChar32& c) {
  const int32_t length = static_cast<int32_t>(std::min<size_t>(s.size() - i, 4));
  int32_t at = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data() + i), at, length, c);
  return c < 0 ? 0 : static_cast<size_t>(at);
}

// A character a reader of the message would not see: a byte-order mark, a zero-width or direction mark,
// a soft hyphen (format characters), C1 controls, line and paragraph separators, unassigned and private
// code points shown as nothing or a box.
bool invisible(UChar32 c) {
  switch (u_charType(c)) {
    case U_FORMAT_CHAR:
    case U_CONTROL_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_UNASSIGNED:
    case U_PRIVATE_USE_CHAR:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string quote_text(std::string_view text) {
  // Control characters and bytes that are not UTF-8 are shown escaped, so that a message stays one
  // readable line whatever the data holds.
  // A long text (a field swallowing half a file) is cut after its first characters.
  static const char* const kHex = "0123456789ABCDEF";
  constexpr size_t kShown = 100;
  std::string out = "\"";
  size_t i = 0;
  for (; i < text.size() && i < kShown;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    UChar32 code;
    const size_t n = utf8_sequence(text, i, code);
    if (n == 1 && c >= 0x20 && c != 0x7F) {
      if (c == '"') out += '"';
      out += char(c);
    } else if (n > 1 && !invisible(code)) {
      out.append(text.substr(i, n));
    } else if (n > 1) {
      out += code > 0xFFFF ? "\\U" : "\\u";
      for (int shift = code > 0xFFFF ? 28 : 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 15];
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    i += n ? n : 1;
  }
  out += '"';
  if (i < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

std::string text_problem(std::string_view text) {
  // Plain ASCII, the usual case, needs no decoding.
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  size_t units = i;
  while (i < text.size()) {
    UChar32 code;
    const size_t n = utf8_sequence(text, i, code);
    if (n == 0) return "is not UTF-8 text (save the file as UTF-8)";
    units += U16_LENGTH(code);
    i += n;
  }
  if (units > size_t(kMaxCellText))
    return "is " + std::to_string(units) + " characters long; a cell holds at most 32,767";
  return {};
}

}  // namespace lorvane::crosstab
