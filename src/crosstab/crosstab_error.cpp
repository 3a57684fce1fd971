#include "crosstab/crosstab_error.h"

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

// The length of the UTF-8 sequence at the start of `s` (1 to 4), 0 when it is not one.
size_t utf8_sequence(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < n || b(1) < lo || b(1) > hi) return 0;
  for (size_t i = 2; i < n; ++i)
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  return n;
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
    const size_t n = utf8_sequence(text.substr(i));
    if (n == 1 && c >= 0x20 && c != 0x7F) {
      if (c == '"') out += '"';
      out += char(c);
    } else if (n > 1) {
      out.append(text.substr(i, n));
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
    const size_t n = utf8_sequence(text.substr(i));
    if (n == 0) return "is not UTF-8 text (save the file as UTF-8)";
    units += n == 4 ? 2 : 1;
    i += n;
  }
  if (units > size_t(kMaxCellText))
    return "is " + std::to_string(units) + " characters long; a cell holds at most 32,767";
  return {};
}

}  // namespace lorvane::crosstab
