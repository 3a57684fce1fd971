#include "host/number_format/format_sections.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "host/number_format/number_format.h"

namespace lorvane::host::number_format {

// What a bracketed tag shows: a currency or locale tag ([$€-407], [$USD], [$-409]) shows the text between
// "$" and "-" (or the closing bracket) in place; colours, conditions and the like show nothing.
StringView bracket_text(StringView inside) {
  if (inside.empty() || inside[0] != u'$') return {};
  const size_t dash = inside.find(u'-');
  return inside.substr(1, (dash == StringView::npos ? inside.size() : dash) - 1);
}

std::vector<String> sections(StringView f) {
  std::vector<String> out(1);
  bool q = false;
  for (size_t i = 0; i < f.size(); ++i) {
    char16_t c = f[i];
    if (c == u'"') q = !q;
    if (c == u'\\' && i + 1 < f.size()) {
      out.back() += c;
      out.back() += f[++i];
      continue;
    }
    if (c == u';' && !q) {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

// Whether a section holds the text form (an "@" outside quotes): it is the last one and shows no number.
bool is_text_section(StringView section) {
  bool q = false;
  for (size_t i = 0; i < section.size(); ++i) {
    if (section[i] == u'"') q = !q;
    if (q) continue;
    if (section[i] == u'\\') {
      ++i;
      continue;
    }
    if (section[i] == u'@') return true;
  }
  return false;
}

namespace {

// A comparison in brackets that picks the section a number is shown in: [<1000], [>=0], [=1], [<>0].
struct SectionCondition {
  enum class Op { Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual } op = Op::Equal;
  double bound = 0;

  bool holds(double v) const {
    switch (op) {
      case Op::Less:
        return v < bound;
      case Op::LessEqual:
        return v <= bound;
      case Op::Greater:
        return v > bound;
      case Op::GreaterEqual:
        return v >= bound;
      case Op::Equal:
        return v == bound;
      case Op::NotEqual:
        return v != bound;
    }
    return false;
  }
};

std::optional<SectionCondition> parse_condition(StringView inside) {
  using Op = SectionCondition::Op;
  size_t n = 0;
  Op op = Op::Equal;
  if (inside.starts_with(u"<="))
    op = Op::LessEqual, n = 2;
  else if (inside.starts_with(u">="))
    op = Op::GreaterEqual, n = 2;
  else if (inside.starts_with(u"<>"))
    op = Op::NotEqual, n = 2;
  else if (inside.starts_with(u"<"))
    op = Op::Less, n = 1;
  else if (inside.starts_with(u">"))
    op = Op::Greater, n = 1;
  else if (inside.starts_with(u"="))
    op = Op::Equal, n = 1;
  else
    return std::nullopt;
  std::string number;
  for (char16_t c : inside.substr(n)) {
    if (c > 0x7F) return std::nullopt;
    if (c != u' ') number += static_cast<char>(c);
  }
  double bound = 0;
  const char* first = number.data();
  const char* last = first + number.size();
  if (!number.empty() && *first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, bound);
  if (ec != std::errc() || ptr != last || !std::isfinite(bound)) return std::nullopt;
  return SectionCondition{op, bound};
}

// The condition of a section, if it has one (the first bracketed comparison outside quotes).
std::optional<SectionCondition> section_condition(StringView section) {
  bool q = false;
  for (size_t i = 0; i < section.size(); ++i) {
    const char16_t c = section[i];
    if (c == u'"') q = !q;
    if (q) continue;
    if (c == u'\\') {
      ++i;
      continue;
    }
    if (c != u'[') continue;
    const size_t close = section.find(u']', i);
    if (close == StringView::npos) return std::nullopt;
    if (auto condition = parse_condition(section.substr(i + 1, close - i - 1))) return condition;
    i = close;
  }
  return std::nullopt;
}

}  // namespace

// The section a number is shown in, and the number as that section shows it. Without conditions the sign
// chooses: positive (and zero, with fewer than three sections) in the first, negative in the second (which
// shows it without its sign), zero in the third. With a condition on the first or second section, the first
// section whose condition holds takes the number; a section without one takes what the others leave, and
// a number no section takes is shown by the first. A text section ("@") never shows a number.
size_t number_section(const std::vector<String>& parts, double& v) {
  size_t count = parts.size();
  if (count > 1 && (count == 4 || is_text_section(parts[count - 1]))) --count;
  const std::optional<SectionCondition> first = section_condition(parts[0]);
  std::optional<SectionCondition> second;
  if (count >= 2) second = section_condition(parts[1]);
  if (!first && !second) {
    if (v < 0 && count >= 2) {
      v = -v;
      return 1;
    }
    if (v == 0 && count >= 3) return 2;
    return 0;
  }
  // A section other than the first is written for the numbers it takes, sign included: it shows a
  // negative number without its sign.
  auto other = [&v](size_t section) {
    v = std::fabs(v);
    return section;
  };
  if (first && first->holds(v)) return 0;
  if (second && second->holds(v)) return other(1);
  if (!first) return 0;
  if (count >= 2 && !second) return other(1);
  if (count >= 3) return other(2);
  return 0;
}

}  // namespace lorvane::host::number_format

namespace lorvane::host {

bool valid_number_format(StringView f) {
  bool q = false;
  int depth = 0, sections_seen = 1;
  for (size_t i = 0; i < f.size(); ++i) {
    char16_t c = f[i];
    if (c == u'"') q = !q;
    if (q) continue;
    if (c == u'\\') {
      ++i;
      continue;
    }
    if (c == u'[') ++depth;
    if (c == u']' && --depth < 0) return false;
    if (c == u';') ++sections_seen;
  }
  return !q && depth == 0 && sections_seen <= 4;
}

}  // namespace lorvane::host
