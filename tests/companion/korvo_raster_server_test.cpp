/*
 * Checks how kraster_create flattens a value into a column table with one row per value met, each
 * parent before its children and with its nesting level. rows_of reads that table back into plain
 * structs, so the tests can compare levels, names, types and values. Direct calls return the
 * table, while the late-bound call delivers it through an output argument.
 */
#include "companion/korvo_raster_server.h"

#include <gtest/gtest.h>

#include "companion/korvo_hash.h"
#include "companion_test_support.h"

namespace lorvane::companion {
namespace {

using testing::make;

struct Row {
  int32_t level;
  String name, type, value;
};

std::vector<Row> rows_of(const Korvo& raster) {
  std::vector<Row> out;
  // Columns are looked up by name, so the tests that use this helper do not depend on field order.
  // kct_el takes the column first and then the row.
  const int32_t L = raster.kct_index(u"L"), name = raster.kct_index(u"Name"),
                type = raster.kct_index(u"Type"), value = raster.kct_index(u"Value"),
                n = raster.kct_index(u"N");
  for (int32_t r = 1; r <= raster.kct_r2(); ++r) {
    // N must equal the row number, counted from 1.
    EXPECT_EQ(raster.kct_el(n, r).long_value(), r);
    out.push_back({raster.kct_el(L, r).long_value(), raster.kct_el(name, r).string(),
                   raster.kct_el(type, r).string(), raster.kct_el(value, r).string()});
  }
  return out;
}

TEST(KorvoRasterServerTest, FieldsAreNamedAndMappedByName) {
  KorvoRasterServer s;
  Ref<Korvo> r = s.kraster_create(Variant(int32_t{5}));
  const char16_t* fields[] = {u"N", u"L", u"NEqL", u"Name", u"Type", u"Value"};
  ASSERT_EQ(r->kct_f2(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(r->kct_col_name(i + 1).string(), fields[i]);
    EXPECT_EQ(r->kct_index(fields[i]), i + 1);
  }
  std::vector<Row> rows = rows_of(*r);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, u"value");
  EXPECT_EQ(rows[0].type, u"Long");
  EXPECT_EQ(rows[0].value, u"5");
}

TEST(KorvoRasterServerTest, NestedArraysListsAndHashesDescendOneLevelEach) {
  auto list = make_object<Korvo>();
  list->ar_append(Variant(u"a"));
  Array inner = Array::vector(VarType::Long, 0, 1);
  inner.put({1}, Variant(int32_t{7}));
  list->ar_append(Variant(inner));
  auto hash = make_object<KorvoHash>();
  hash->hash_put(u"key", Variant(list.get()));
  hash->hash_put(u"self", Variant(hash.get()));  // a cycle is shown, not followed
  Ref<Korvo> r = KorvoRasterServer().kraster_create(Variant(hash.get()));
  // Expected walk: the hash itself, its entry "key" holding the list, list items [1] and [2], the
  // elements (0) and (1) of the array in [2], then "self", which makes seven rows.
  std::vector<Row> rows = rows_of(*r);
  // The hash holds a reference to itself, so its count could not reach zero otherwise. The raster
  // is already built, so clearing does not disturb the checks below.
  hash->hash_clear();  // break the cycle for the test's own cleanup
  ASSERT_EQ(rows.size(), 7u);
  std::vector<std::pair<int32_t, String>> shape;
  for (const Row& row : rows) shape.emplace_back(row.level, row.name);
  EXPECT_EQ(
      shape,
      (std::vector<std::pair<int32_t, String>>{
          {0, u"value"}, {1, u"key"}, {2, u"[1]"}, {2, u"[2]"}, {3, u"(0)"}, {3, u"(1)"}, {1, u"self"}}));
  EXPECT_EQ(rows[0].type, u"korvo_hash");
  EXPECT_EQ(rows[0].value, u"count 2");
  EXPECT_EQ(rows[3].type, u"Long()");
  EXPECT_EQ(rows[3].value, u"(0 to 1)");
  EXPECT_EQ(rows[5].value, u"7");
  EXPECT_EQ(rows[6].value, u"(cycle)");
  // NEqL counts the rows of each level.
  const int32_t neql = r->kct_index(u"NEqL");
  // The count is a running one: row 7, "self", is the second row at level 1, while row 5, "(0)",
  // is only the first of two at level 3.
  EXPECT_EQ(r->kct_el(neql, 7).long_value(), 2);
  EXPECT_EQ(r->kct_el(neql, 5).long_value(), 1);
}

TEST(KorvoRasterServerTest, LateBoundCreateFillsTheOutputArgument) {
  Variant server = make(u"korvo_raster_server");
  Variant raster = Variant::nothing();
  call(server, u"kraster_create", {Variant(Array::matrix(VarType::Variant, 1, 2, 1, 3)), raster});
  EXPECT_EQ(runtime::type_name(raster), u"korvo");
  // One row for the matrix itself plus 2 x 3 elements makes 7.
  EXPECT_EQ(get(raster, u"kct_r2").long_value(), 7);
  Variant n2i = get(raster, u"kitem", {Variant(u"#n2i")});
  EXPECT_EQ(call(n2i, u"hash_get", {Variant(u"Name")}).long_value(), 4);
  // Column 4 is Name. Row 1 is the matrix and row 2 is (1,1), so (2,1) in row 3 shows that the
  // first index runs fastest.
  EXPECT_EQ(get(raster, u"kct_el", {Variant(int32_t{4}), Variant(int32_t{3})}).string(), u"(2,1)");
}

}  // namespace
}  // namespace lorvane::companion
