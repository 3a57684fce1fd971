#include <cfloat>
#include <cmath>
#include <optional>

#include "host/formula/ast.h"
#include "host/formula/evaluator.h"
#include "host/number_format/date_display.h"
#include "host/number_format/format_sections.h"
#include "host/number_format/format_text.h"
#include "host/number_format/number_display.h"
#include "host/number_format/number_format.h"
#include "host/sheet_engine.h"
#include "runtime/convert.h"

namespace lorvane::host {

using namespace number_format;

namespace {

// The position of the word General outside quotes, escapes and brackets; npos when there is none.
size_t general_at(StringView section) {
  bool q = false;
  for (size_t i = 0; i < section.size(); ++i) {
    const char16_t c = section[i];
    if (c == u'"') q = !q;
    if (q) continue;
    if (c == u'\\' || c == u'_' || c == u'*') {
      ++i;
      continue;
    }
    if (c == u'[') {
      const size_t close = section.find(u']', i);
      if (close == StringView::npos) return StringView::npos;
      i = close;
      continue;
    }
    if (section.size() - i >= 7 && runtime::equal_ci(section.substr(i, 7), u"General")) return i;
  }
  return StringView::npos;
}

// The literals of a section in order, with `fill` where `marker` stands (General's number, or the
// text for "@"): quoted texts, escaped characters, a blank for "_x", nothing for "*x" and brackets.
String with_literals(StringView section, StringView fill, bool general) {
  String out;
  for (size_t i = 0; i < section.size(); ++i) {
    const char16_t c = section[i];
    if (c == u'"') {
      size_t close = section.find(u'"', i + 1);
      if (close == StringView::npos) close = section.size();
      out += section.substr(i + 1, close - i - 1);
      i = close;
    } else if (c == u'\\' && i + 1 < section.size()) {
      out += section[++i];
    } else if (c == u'_' && i + 1 < section.size()) {
      out += u' ';
      ++i;
    } else if (c == u'*' && i + 1 < section.size()) {
      ++i;
    } else if (c == u'[') {
      const size_t close = section.find(u']', i);
      const size_t end = close == StringView::npos ? section.size() : close;
      out += bracket_text(section.substr(i + 1, end - i - 1));
      i = end;
    } else if (general && section.size() - i >= 7 && runtime::equal_ci(section.substr(i, 7), u"General")) {
      out += fill;
      i += 6;
    } else if (!general && c == u'@') {
      out += fill;
    } else {
      out += c;
    }
  }
  return out;
}

// A text under the format: the text section (the fourth, or the last one holding "@") shows it with
// its literals; a format without one shows the text as it is.
String text_display(const String& text, StringView format) {
  std::vector<String> parts = sections(format);
  const String* section = nullptr;
  if (parts.size() == 4)
    section = &parts[3];
  else if (is_text_section(parts.back()))
    section = &parts.back();
  if (!section) return text;
  return with_literals(*section, text, false);
}

}  // namespace

String display_text(const Variant& v, StringView format) {
  if (v.is_empty()) return {};
  if (v.is_string()) return format.empty() || format == u"@" ? v.string() : text_display(v.string(), format);
  if (v.is(VarType::Boolean)) return v.boolean() ? u"TRUE" : u"FALSE";
  if (v.is_error()) return String(error_literal(v.error().scode));
  double d;
  if (v.is(VarType::Double)) {
    d = v.double_value();
  } else if (v.is(VarType::Date)) {
    d = v.date().serial;
  } else if (v.is_number() || v.is(VarType::Currency)) {
    try {
      d = runtime::to_double(v);
    } catch (...) {
      return value_text(v);
    }
  } else {
    return value_text(v);
  }
  if (!std::isfinite(d)) return kNotANumber;
  // The application holds no denormal number: it shows 0 under every code.
  if (std::fabs(d) < DBL_MIN) d = 0;
  if (format.empty() || format == u"General" || format == u"@") return general_number_text(d);
  std::vector<String> parts = sections(format);
  // A format whose only section is a text section shows numbers in General.
  if (parts.size() == 1 && is_text_section(parts[0])) return general_number_text(d);
  const String& section = parts[number_section(parts, d)];
  if (general_at(section) != StringView::npos) {
    // General among literals: the minus sign of a number the section shows signed goes in front.
    String shown = general_number_text(std::fabs(d));
    String out = with_literals(section, shown, true);
    return d < 0 ? u"-" + out : out;
  }
  if (is_date_format(section)) return date_text(d, section);
  if (std::optional<String> fraction = fraction_text(d, section)) return *std::move(fraction);
  return number_text(d, section);
}

}  // namespace lorvane::host
