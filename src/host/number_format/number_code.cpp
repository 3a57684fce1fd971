#include "host/number_format/number_code.h"

#include "host/number_format/format_sections.h"

namespace lorvane::host::number_format {

NumberCode parse_number_code(StringView f) {
  NumberCode code;
  auto literal = [&](StringView t) {
    if (t.empty()) return;
    if (code.tokens.empty() || code.tokens.back().kind != NumberToken::kLiteral)
      code.tokens.push_back({NumberToken::kLiteral, 0, {}});
    code.tokens.back().text += t;
  };
  // `after_place`: the last piece read was a digit place (or a comma run after one). `in_number`: a
  // digit place was read and no plain literal since; an "E" then starts the exponent.
  bool after_place = false, in_number = false;
  for (size_t i = 0; i < f.size(); ++i) {
    const char16_t c = f[i];
    const bool place_before = after_place;
    after_place = false;
    if (c == u'"') {
      size_t close = f.find(u'"', i + 1);
      if (close == StringView::npos) close = f.size();
      literal(f.substr(i + 1, close - i - 1));
      i = close;
    } else if (c == u'\\' && i + 1 < f.size()) {
      literal(f.substr(++i, 1));
    } else if (c == u'_' && i + 1 < f.size()) {
      literal(u" ");
      ++i;
    } else if (c == u'*' && i + 1 < f.size()) {
      ++i;
    } else if (c == u'[') {
      const size_t close = f.find(u']', i);
      const size_t end = close == StringView::npos ? f.size() : close;
      literal(bracket_text(f.substr(i + 1, end - i - 1)));
      i = end;
    } else if (is_digit_place(c)) {
      // Places after the exponent's own are read with it; any later ones show nothing.
      if (code.scientific) continue;
      const bool fraction = code.point;
      code.tokens.push_back({fraction ? NumberToken::kFraction : NumberToken::kInteger, c, {}});
      ++(fraction ? code.fraction_places : code.integer_places);
      after_place = in_number = true;
    } else if (c == u'.' && !code.point && !code.scientific) {
      // The first point; later ones are literals.
      code.point = true;
      code.tokens.push_back({NumberToken::kPoint, 0, {}});
    } else if (c == u',' && place_before) {
      // Commas between digit places group thousands (a comma among the fraction places does nothing);
      // commas that end the digits (before the end, the point or a literal) divide the number by 1000
      // each. A comma that does not follow a place is a literal.
      size_t run_end = i;
      while (run_end < f.size() && f[run_end] == u',') ++run_end;
      if (run_end < f.size() && is_digit_place(f[run_end]))
        code.grouping = code.grouping || !code.point;
      else
        code.thousands += run_end - i;
      i = run_end - 1;
      after_place = true;
    } else if ((c == u'E' || c == u'e') && in_number && !code.scientific) {
      // "E+" shows the exponent's sign always, "E-" only when it is negative; its places give the
      // digits it shows at the least.
      code.scientific = true;
      char16_t sign = u'-';
      if (i + 1 < f.size() && (f[i + 1] == u'+' || f[i + 1] == u'-')) sign = f[++i];
      while (i + 1 < f.size() && is_digit_place(f[i + 1])) ++i, ++code.exponent_places;
      code.tokens.push_back({NumberToken::kExponent, sign, String(1, c)});
    } else {
      if (c == u'%')
        code.percent = true;
      else
        in_number = false;
      literal(f.substr(i, 1));
    }
  }
  return code;
}

}  // namespace lorvane::host::number_format
