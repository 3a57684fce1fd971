// Small workbooks in the library-wide in-memory host, for tests that need real ranges and names.
#pragma once

#include "lorvane/dispatch.h"
#include "lorvane/factory.h"
#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::testing {

inline Variant application() {
  return Variant(host_application().get());
}

// A new workbook; its first worksheet.
inline Variant new_workbook() {
  return call(get(application(), u"Workbooks"), u"Add");
}
inline Variant worksheet(const Variant& book, int32_t i = 1) {
  return call(get(book, u"Worksheets"), u"Item", {i});
}
inline Variant new_sheet() {
  return worksheet(new_workbook());
}

inline Variant range(const Variant& sheet, StringView address) {
  return call(sheet, u"Range", {Variant(String(address))});
}
inline Variant value_at(const Variant& sheet, StringView address) {
  return get(range(sheet, address), u"Value");
}
inline void set_value(const Variant& sheet, StringView address, const Variant& v) {
  put(range(sheet, address), u"Value", v);
}

}  // namespace lorvane::testing
