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

namespace lorvane::host {

using namespace number_format;

String display_text(const Variant& v, StringView format) {
  if (v.is_empty()) return {};
  if (v.is_string()) return v.string();
  if (v.is(VarType::Boolean)) return v.boolean() ? u"TRUE" : u"FALSE";
  if (v.is_error()) return String(error_literal(v.error().scode));
  double d;
  if (v.is(VarType::Double))
    d = v.double_value();
  else if (v.is(VarType::Date))
    d = v.date().serial;
  else
    return value_text(v);
  if (!std::isfinite(d)) return kNotANumber;
  if (format.empty() || format == u"General" || format == u"@") return general_number_text(d);
  std::vector<String> parts = sections(format);
  const String& section = parts[number_section(parts, d)];
  if (is_date_format(section)) return date_text(d, section);
  if (section == u"General") return general_number_text(d);
  if (std::optional<String> fraction = fraction_text(d, section)) return *std::move(fraction);
  return number_text(d, section);
}

}  // namespace lorvane::host
