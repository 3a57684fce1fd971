// A small titled table in the in-memory host: sheet "Data", title in A2, the table range A4:C9 (top edge
// row 4, data rows 5 to 8, closing row 9) with the field names id, name and qty defined as the table
// utilities define them.
#pragma once

#include <gtest/gtest.h>

#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/factory.h"
#include "runtime/convert.h"
#include "support/automation_matchers.h"
#include "support/host_double_workbook.h"

namespace lorvane::tables {

inline Variant text(StringView s) {
  return Variant(String(s));
}

class TableFixture : public ::testing::Test {
 protected:
  TableFixture() : book(testing::new_workbook()), sh(testing::worksheet(book)) {
    put(sh, u"Name", text(u"Data"));
    set(u"A2", text(u"Stock"));
    add_name(u"id", u"=column('Data'!$A$4)-column('Data'!$A$4:$A$9)+1");
    add_name(u"name", u"=column('Data'!$B$4)-column('Data'!$A$4:$A$9)+1");
    add_name(u"qty", u"=column('Data'!$C$4)-column('Data'!$A$4:$A$9)+1");
    fill_row(5, {1.0, text(u"apple"), 10.0});
    fill_row(6, {2.0, text(u"pear*"), 0.0});
    fill_row(7, {3.0, text(u"Plum"), 5.0});
    fill_row(8, {4.0, text(u"pearl"), 7.0});
  }

  void set(StringView address, const Variant& v) { testing::set_value(sh, address, v); }
  Variant value(StringView address) { return testing::value_at(sh, address); }
  Variant range(StringView address) { return testing::range(sh, address); }
  void add_name(StringView name, StringView refers_to) {
    call(get(book, u"Names"), u"Add", {text(name), text(refers_to)});
  }
  void fill_row(int32_t row, std::initializer_list<Variant> values) {
    int32_t col = 1;
    for (const Variant& v : values) put(get(sh, u"Cells", {row, col++}), u"Value", v);
  }
  String address(const Variant& rn) { return runtime::to_text(get(rn, u"Address")); }
  Variant new_iterator() { return Variant(create_object(u"lorvane_1_1.RangeIterator").get()); }
  // An iterator over the fixture's table.
  Variant table_iterator() {
    Variant it = new_iterator();
    call(it, u"init", {range(u"A4:C9")});
    return it;
  }
  static int32_t as_long(const Variant& v) { return runtime::to_long(v); }
  static bool as_bool(const Variant& v) { return runtime::to_boolean(v); }

  Variant book, sh;
};

}  // namespace lorvane::tables
