// The readable-headings opt-in of Visualize against its default, on a report with subtotals.
#include "crosstab/workbook_io.h"
#include "crosstab_fixture.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"

namespace lorvane::crosstab::testing {
namespace {

// X: region, product; Y: month; no heading lines, so the corner cell joining the axes is row 3 (am),
// the X names stand in column 1 of rows 1 (region) and 2 (product), the X position-1 keys in row 2.
struct Rendered {
  Variant book, sheet;
  std::string at(int32_t r, int32_t c) const {
    Variant v = get(get(sheet, u"Cells"), u"Item", {byval(Variant(r)), byval(Variant(c))});
    return utf8(runtime::to_text(get(v, u"Value")));
  }
  double column_width(int32_t c) const {
    Variant col = get(get(sheet, u"Columns"), u"Item", {byval(Variant(c))});
    return runtime::to_double(get(col, u"Width"));
  }
  double row_height(int32_t r) const {
    Variant row = get(get(sheet, u"Rows"), u"Item", {byval(Variant(r))});
    return runtime::to_double(get(row, u"RowHeight"));
  }
  ~Rendered() { close_workbook(book); }
};

std::unique_ptr<Rendered> render(const std::string& params) {
  CrosstabOptions o;
  o.x = {"region", "product"};
  o.y = {"month"};
  o.value = "amount";
  o.subtotals = Subtotals::Both;
  auto r = load_text(
      "region,product,month,amount\nNorth,Tea,2026-01,1\nNorth,Coffee,2026-01,2\nSouth,Tea,2026-02,3\n", o);
  auto out = std::make_unique<Rendered>();
  out->book = new_workbook();
  out->sheet = get(get(out->book, u"Worksheets"), u"Item", {byval(Variant(int32_t{1}))});
  Variant p(utf16(params));
  call(Variant(static_cast<Object*>(r.get())), u"Visualize", {out->sheet, p});
  return out;
}

bool has_line_feed(const std::string& s) {
  return s.find('\n') != std::string::npos;
}

TEST(ReadableHeadings, DefaultSplitsNamesInsideWordsAndStoresTheLineFeeds) {
  auto faithful = render("");
  // The corner column is sized from the Y keys: "product" and "month" do not fit on a line.
  EXPECT_TRUE(has_line_feed(faithful->at(2, 1))) << faithful->at(2, 1);
  EXPECT_TRUE(has_line_feed(faithful->at(3, 1))) << faithful->at(3, 1);
  // Parent keys have no position-1 text.
  EXPECT_EQ(faithful->at(2, 2), " ");
  EXPECT_EQ(faithful->at(4, 1), " ");
  // A false value of the key is the default.
  auto off = render("readable_headings=False");
  EXPECT_EQ(off->at(2, 1), faithful->at(2, 1));
  EXPECT_EQ(off->column_width(1), faithful->column_width(1));
}

TEST(ReadableHeadings, NamesKeepTheirWordsAndTheCornerGrowsForThem) {
  auto faithful = render("");
  auto readable = render("readable_headings");
  EXPECT_EQ(readable->at(1, 1), "region");
  EXPECT_EQ(readable->at(2, 1), "product");
  EXPECT_EQ(readable->at(3, 1), "month");
  EXPECT_EQ(readable->at(5, 1), "2026-01");
  EXPECT_GT(readable->column_width(1), faithful->column_width(1));
  EXPECT_GE(readable->row_height(3), faithful->row_height(3));
  // No label given: parent keys stay blank; the values are where they were.
  EXPECT_EQ(readable->at(2, 2), " ");
  EXPECT_EQ(readable->at(4, 2), faithful->at(4, 2));
  EXPECT_EQ(readable->at(4, 2), "6");
}

TEST(ReadableHeadings, ATextValueLabelsTheParentKeys) {
  auto labelled = render("readable_headings=\"Sum\"");
  // Display order of X: grand total, North (subtotal, Coffee, Tea), South (subtotal, Tea): keys sorted.
  EXPECT_EQ(labelled->at(2, 2), "Sum");
  EXPECT_EQ(labelled->at(2, 3), "Sum");
  EXPECT_EQ(labelled->at(2, 4), "Coffee");
  EXPECT_EQ(labelled->at(1, 3), "North");
  EXPECT_EQ(labelled->at(4, 1), "Sum");
  EXPECT_EQ(labelled->at(5, 1), "2026-01");
}

}  // namespace
}  // namespace lorvane::crosstab::testing
