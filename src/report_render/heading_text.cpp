/*
 * Builds the string that goes into a heading cell. compose picks one of several forms by mode and
 * flags: the text untouched, repeated across a wide cell, on one line, or wrapped and indented.
 * compose_heading_text then passes the result through the worksheet preformatting when the flags
 * ask for it.
 */
#include "report_render/heading_text.h"

#include <cmath>

#include "ranges/cell_form.h"
#include "report_render/text_wrap.h"

namespace lorvane::report_render {

namespace {

StringView without_leading_blanks(StringView s) {
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  return s.substr(i);
}

String compose(StringView text, int32_t mode, HeadingFlags flags, double height, double width,
               const FontCalibration& font, bool& skip_preformat) {
  if (mode == kHeadingVerbatim) return String(text);
  if (width > 32767) width = 32767;
  const int32_t B = chars_per_line(width, font.cw, font.allowance);
  int32_t N = 0;
  if (mode != kHeadingOneLine) N = int32_t(std::floor(height / font.line_height + 0.01));
  int32_t indent = 0;
  StringView tail = text;
  bool repeat = flags.repeat;
  if (flags.indent) {
    IndentPath ip = indent_path(text);
    tail = ip.tail;
    // A line of four characters or fewer leaves no room to indent.
    indent = B - 4 > 0 ? (2 * ip.depth) % (B - 4) : 0;
    repeat = false;
  }
  if (tail.empty() && indent == 0) {
    skip_preformat = true;
    return u" ";
  }
  const int32_t len = int32_t(tail.size());
  if (repeat && B > len) {
    // Each repeat costs the label plus 18 blanks. With B = 60 and a label of 6, k = 54 / 24 = 2,
    // so three copies take 54 characters.
    const int32_t k = (B - len) / (len + 18);
    if (k >= 1) return String(tail) + repeat_text(String(18, u' ') + String(tail), k);
  }
  const String pad(size_t(indent), u' ');
  if (mode == kHeadingOneLine) return pad + String(tail);
  WrapResult w = wrap_text(tail, N, B - indent, true);
  String out = pad;
  for (int32_t i = 0; i < w.line_count && i < int32_t(w.lines.size()); ++i) {
    if (i > 0) out += u'\n' + pad;
    // Blanks left at a break are dropped, so that `pad` alone sets the indentation.
    out += without_leading_blanks(w.lines[size_t(i)]);
  }
  // A negative result is used as a count of characters from the end of the text, appended to the
  // last line; it is limited to the text's length so that the start of substr can't wrap below
  // zero.
  if (flags.tail && w.result < 0) out += tail.substr(tail.size() - size_t(std::min<int32_t>(-w.result, len)));
  return out;
}

}  // namespace

String compose_heading_text(StringView text, int32_t mode, HeadingFlags flags, double height, double width,
                            const FontCalibration& font) {
  bool skip_preformat = false;
  String s = compose(text, mode, flags, height, width, font, skip_preformat);
  if (!flags.preformat || skip_preformat) return s;
  Variant v(std::move(s));
  ranges::worksheet_preformat(v);
  // The preformatting works on the variant in place; if that no longer holds a string, the cell
  // text is empty.
  return v.is_string() ? v.string() : String();
}

}  // namespace lorvane::report_render
