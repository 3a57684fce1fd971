/*
 * Gives typed access to parameter strings whose parsing and storage are left to companion objects
 * called by late binding. parse and pair obtain a table object, find looks a key up in it, and
 * read_visualization_parameters turns the entries into a struct. Values of an unsuitable type
 * mostly leave the default in place instead of raising.
 */
#include "report_render/param_table.h"

#include <algorithm>

#include "frame/companion_api.h"
#include "frame/providers.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::report_render {

namespace companion = frame::companion;

ParamTable ParamTable::parse(StringView text) {
  ObjectRef parser = frame::create_companion(companion::kParamsClass);
  Variant r = call(Variant(parser.get()), companion::kParamsParse, {byval(Variant(String(text)))});
  if (!r.is_object() || !r.object()) runtime::raise_runtime_error(runtime::kObjectRequired);
  return ParamTable(std::move(r));
}

ParamTable ParamTable::pair(StringView key, const Variant& value) {
  ObjectRef util = frame::companion_utility();
  Variant r = call(Variant(util.get()), companion::kKvtFromPair, {byval(Variant(String(key))), byval(value)});
  if (!r.is_object() || !r.object()) runtime::raise_runtime_error(runtime::kObjectRequired);
  return ParamTable(std::move(r));
}

// Looks up the position first and then fetches the value by that position; zero or less means the
// key is absent. A default-constructed table has no object and so reports each key as absent.
std::optional<Variant> ParamTable::find(StringView key) const {
  if (!table_.is_object() || !table_.object()) return std::nullopt;
  Variant found;
  Variant pos =
      call(table_, companion::kKvtFind, {byval(Variant(String(key))), byval(Variant(false)), found});
  const int32_t p = runtime::to_long(pos);
  if (p <= 0) return std::nullopt;
  return get(table_, companion::kKvtValueAt, {byval(Variant(p))});
}

VisualizationParameters read_visualization_parameters(const ParamTable& t) {
  VisualizationParameters v;
  if (auto wp = t.find(u"wrap_precision")) {
    // Currency, Decimal and Byte values are passed over although they are numbers, leaving 0.975.
    // Accepted values are clamped, so 1.5 becomes 1.
    if (wp->is_number() && !wp->is(VarType::Currency) && !wp->is(VarType::Decimal) &&
        !wp->is(VarType::Byte)) {
      v.wrap_precision = std::min(1.0, std::max(0.0, runtime::to_double(*wp)));
    }
  }
  if (auto mode = t.find(u"crdval_mode")) {
    if (mode->is(VarType::Long)) {
      const int32_t m = mode->long_value();
      // A Long outside 0 to 2 falls back to 0, so 3 acts like 0.
      v.crdval_mode = m < 0 || m > 2 ? 0 : m;
    }
  }
  if (auto warn = t.find(u"warn_if_empty")) {
    // A string, even an empty one, replaces the message and keeps the warning on; only logical
    // false turns it off.
    if (warn->is_string()) {
      v.warn_custom = true;
      v.warn_text = warn->string();
    } else if (warn->is(VarType::Boolean) && !warn->boolean()) {
      v.warn = false;
    }
  }
  if (auto readable = t.find(kReadableHeadingsKey)) {
    // Presence is enough: a bare key or a number switches this on too, and only a string also
    // supplies the total label.
    if (!(readable->is(VarType::Boolean) && !readable->boolean())) {
      v.readable = true;
      if (readable->is_string()) v.total_label = readable->string();
    }
  }
  return v;
}

}  // namespace lorvane::report_render
