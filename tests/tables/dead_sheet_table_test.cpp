// Tables over a sheet that was deleted, or whose workbook was closed: every use raises the host's error
// for a deleted object (424) instead of reading what the sheet held.
#include <functional>

#include "table_fixture.h"
#include "tables/range_iterator.h"

namespace lorvane::tables {
namespace {

class DeadSheetTableTest : public TableFixture {
 protected:
  // Takes the fixture's sheet away: deleted (another sheet stays), or its workbook closed.
  void take_away(bool close) {
    if (close) {
      call(book, u"Close");
    } else {
      call(get(book, u"Worksheets"), u"Add");
      call(sh, u"Delete");
    }
  }
};

TEST_F(DeadSheetTableTest, AnIteratorOverAGoneSheetRaises424) {
  const std::vector<std::pair<const char*, std::function<void(const Variant&)>>> uses = {
      {"pos", [](const Variant& it) { get(it, u"pos"); }},
      {"vali", [](const Variant& it) { call(it, u"vali", {1}); }},
      {"val", [](const Variant& it) { call(it, u"val", {text(u"qty")}); }},
      {"refi", [](const Variant& it) { call(it, u"refi", {2}); }},
      {"finddf", [](const Variant& it) { call(it, u"finddf", {3.0}); }},
      {"to_beg", [](const Variant& it) { call(it, u"to_beg"); }},
      {"is_end", [](const Variant& it) { get(it, u"is_end"); }},
      {"refbk", [](const Variant& it) { get(it, u"refbk"); }},
  };
  for (bool close : {false, true}) {
    for (const auto& [what, use] : uses) {
      SCOPED_TRACE(std::string(what) + (close ? " (closed workbook)" : " (deleted sheet)"));
      book = testing::new_workbook();
      sh = testing::worksheet(book);
      fill_row(5, {1.0, text(u"apple"), 10.0});
      add_name(u"qty", u"=3");
      Variant it = new_iterator();
      call(it, u"init", {range(u"A4:C9")});
      call(it, u"val", {text(u"qty")});  // the field name is cached now
      call(it, u"inc");                  // and the position held by a band of the sheet
      take_away(close);
      EXPECT_AUTOMATION_ERROR(use(it), 424);
    }
  }
}

TEST_F(DeadSheetTableTest, CreatingATableOnAGoneSheetRaises424) {
  for (bool close : {false, true}) {
    SCOPED_TRACE(close ? "closed workbook" : "deleted sheet");
    book = testing::new_workbook();
    sh = testing::worksheet(book);
    Variant anchor = range(u"A5");
    take_away(close);
    Variant utils(global_object(u"RangeIteratorUtils").get());
    Variant decl = call(utils, u"riuNewColumn");
    call(decl, u"setx", {text(u"a")});
    Variant out, size(int32_t(2)), pre(int32_t(0)), post(int32_t(0));
    EXPECT_AUTOMATION_ERROR(
        call(utils, u"riuCreateTable",
             {out, anchor, text(u"t"), decl, 2, 0, size, true, true, false, false, pre, post}),
        424);
  }
}

}  // namespace
}  // namespace lorvane::tables
