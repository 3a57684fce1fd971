#include "host/xlsx/file_text.h"

namespace lorvane::host::xlsx {

std::string file_text(StringView text, bool attribute) {
  auto high = [](char16_t c) { return c >= 0xD800 && c <= 0xDBFF; };
  auto low = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
  auto escaped = [&](size_t i) {
    const char16_t c = text[i];
    if (c < 0x20) return attribute || (c != u'\t' && c != u'\n');
    if (c == 0xFFFE || c == 0xFFFF) return true;
    if (high(c)) return i + 1 >= text.size() || !low(text[i + 1]);
    if (low(c)) return i == 0 || !high(text[i - 1]);
    return false;
  };
  auto hex = [](char16_t c) {
    return (c >= u'0' && c <= u'9') || ((c | 0x20) >= u'a' && (c | 0x20) <= u'f');
  };
  bool plain = true;
  for (size_t i = 0; i < text.size() && plain; ++i) plain = !escaped(i) && text[i] != u'_';
  if (plain) return utf8(text);
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  String out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (escaped(i)) {
      out += u"_x";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
      out += u'_';
    } else if (c == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && hex(text[i + 2]) &&
               hex(text[i + 3]) && hex(text[i + 4]) && hex(text[i + 5]) &&
               (text[i + 6] == u'_' || escaped(i + 6))) {
      // A unit written escaped right after "_xHHHH" begins with "_": a lookalike too.
      out += u"_x005F_";
    } else {
      out += c;
    }
  }
  return utf8(out);
}

}  // namespace lorvane::host::xlsx
