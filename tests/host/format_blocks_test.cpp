// Formats kept as blocks give every answer the cell-by-cell storage gives: each case runs the same steps
// on a sheet that stores every formatted cell on its own and on one that keeps blocks wherever it can,
// then compares what each cell reports, what ranges over several cells report (Null where they differ),
// the used range, and finally every stored cell and layer.
#include <cctype>
#include <cstdint>
#include <functional>
#include <vector>

#include "host/cell_store.h"
#include "host/workbook_model.h"
#include "host_fixture.h"
#include "lorvane/array.h"
#include "runtime/convert.h"

namespace lorvane::host::testing {
namespace {

// One application with one open book and its first sheet. Each instance starts an application of
// its own, so the two sheets a case compares share neither cells nor a style table. The format
// limit, a static of CellStore, applies to both.
struct Sheet {
  Variant app, book, sheet;
  Sheet() {
    app = Variant(new_application().get());
    book = call(get(app, u"Workbooks"), u"Add");
    sheet = get(book, u"Worksheets", {1});
  }
  Variant range(StringView a) const { return get(sheet, u"Range", {Variant(String(a))}); }
  SheetModel& model() const { return *static_cast<Worksheet*>(sheet.object())->model(); }
  // Reads below the object layer: style_at gives the id that counts for the cell, whether or not
  // the cell has an entry, and the book's table turns it into a Style.
  const Style& style(int32_t r, int32_t c) const {
    return model().book->styles.get(model().cells.style_at(r, c));
  }
};

// Runs `steps` with a given limit for the cell-by-cell way.
class LimitScope {
 public:
  // The limit is static, so it applies to every store in the process until the scope ends; scopes
  // therefore have to nest.
  explicit LimitScope(int64_t limit) : saved_(CellStore::direct_format_limit) {
    CellStore::direct_format_limit = limit;
  }
  // Also runs when a step throws, so a failing case does not leave its limit to the tests after
  // it.
  ~LimitScope() { CellStore::direct_format_limit = saved_; }

 private:
  int64_t saved_;
};

using Steps = std::function<void(const Sheet&)>;

void border(const Sheet& s, StringView a, int32_t index, const char16_t* member, int32_t value) {
  put(call(get(s.range(a), u"Borders"), u"Item", {index}), member, Variant(value));
}
void fill(const Sheet& s, StringView a, int32_t color) {
  put(get(s.range(a), u"Interior"), u"ColorIndex", Variant(color));
}
void font(const Sheet& s, StringView a, const char16_t* member, const Variant& v) {
  put(get(s.range(a), u"Font"), member, v);
}

struct Case {
  const char* name;
  Steps steps;
};

// The steps run twice per case, once for each sheet, so they must work only through the sheet they
// are given and keep no state between runs; otherwise a difference would say nothing about the
// storage.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"rectangles over rectangles",
       [](const Sheet& s) {
         // Fill and bold overlap only in C3:F7: B2 gets the fill without bold, H9 bold without the
         // fill and D5 both, so neither rectangle can simply replace the other.
         fill(s, u"B2:F7", 6);
         font(s, u"C3:H9", u"Bold", Variant(true));
         put(s.range(u"D1:D12"), u"NumberFormat", Variant(u"0.00"));
         put(s.range(u"A5:J5"), u"HorizontalAlignment", Variant(-4108));
         put(s.range(u"E4:G6"), u"WrapText", Variant(true));
         put(s.range(u"B8:C9"), u"IndentLevel", Variant(2));
         put(s.range(u"F2:F3"), u"Orientation", Variant(45));
         put(s.range(u"C6:I7"), u"Locked", Variant(false));
       }},
      {"every edge of a block and its neighbours",
       [](const Sheet& s) {
         // Odd indexes get weight 4 and even ones -4138, so neighbouring indexes differ and a
         // mix-up of left and top, or of top and bottom, shows.
         for (int32_t i = 5; i <= 12; ++i) border(s, u"C3:F8", i, u"Weight", i % 2 ? 4 : -4138);
         border(s, u"E5:H10", 12, u"LineStyle", -4115);
         border(s, u"A1:D4", 11, u"ColorIndex", 3);
         // Takes away one line in the middle of the block. D6 shares its bottom edge with the top
         // of D7, so both cells have to change.
         border(s, u"D6:D6", 9, u"LineStyle", -4142);
       }},
      {"rows and columns crossing blocks",
       [](const Sheet& s) {
         font(s, u"C:C", u"Italic", Variant(true));
         fill(s, u"B2:E6", 4);
         font(s, u"4:5", u"Bold", Variant(true));
         // Put after the fill of B2:E6, so in D2:E6 colour 8 has to win over 4 while B2:C6 keeps
         // 4, until the last step colours row 3. A column layer left below the earlier block would
         // show the wrong colour.
         fill(s, u"D:E", 8);
         font(s, u"2:2", u"Size", Variant(14));
         put(get(s.range(u"A1"), u"EntireColumn"), u"NumberFormat", Variant(u"@"));
         fill(s, u"A3:F3", 3);
       }},
      {"whole rows framed with every border",
       [](const Sheet& s) {
         font(s, u"B:B", u"Bold", Variant(true));
         for (int32_t i : {7, 8, 9, 10, 11, 12}) border(s, u"3:4", i, u"Weight", 2);
         fill(s, u"C2:D6", 5);
       }},
      {"the whole sheet under and over blocks",
       [](const Sheet& s) {
         fill(s, u"B2:D4", 7);
         font(s, u"A1:XFD1048576", u"Name", Variant(u"Tahoma"));
         font(s, u"C3:E5", u"Size", Variant(12));
         font(s, u"3:3", u"Bold", Variant(true));
       }},
      {"values written before and after",
       [](const Sheet& s) {
         put(s.range(u"B2"), u"Value", Variant(1.5));
         put(s.range(u"C4"), u"Value", Variant(u"text"));
         fill(s, u"A1:E6", 6);
         put(s.range(u"D3"), u"Value", Variant(u"3/4/2020"));
         put(s.range(u"E5"), u"Value", Variant(u"12%"));
         put(s.range(u"B7:C8"), u"NumberFormat", Variant(u"@"));
         put(s.range(u"B7"), u"Value", Variant(u"0012"));
         put(s.range(u"A1:B2"), u"Value", Variant());
       }},
      {"a block hidden under the cells written over it",
       [](const Sheet& s) {
         fill(s, u"B2:D4", 6);
         // Typed percentages give the cells a number format of their own; the block under them keeps
         // General, which no cell shows any more.
         Array a = Array::matrix(VarType::Variant, 1, 3, 1, 3);
         for (size_t k = 0; k < 9; ++k) a.mutable_data()[k] = Variant(u"12%");
         put(s.range(u"B2:D4"), u"Value", Variant(std::move(a)));
         put(s.range(u"C3"), u"Value", Variant());
       }},
      {"a block under cells given their layers' format again",
       [](const Sheet& s) {
         fill(s, u"B2:D4", 6);
         font(s, u"F:F", u"Bold", Variant(true));
         fill(s, u"E3:G5", 3);
         // Filling down an unformatted row gives the cells below it their plain format as cells of their
         // own: they no longer count in the used range, the rest of the blocks still does.
         call(s.range(u"B1:G1"), u"AutoFill", {s.range(u"B1:G3")});
       }},
      {"formats and contents cleared over parts",
       [](const Sheet& s) {
         font(s, u"2:2", u"Bold", Variant(true));
         fill(s, u"B1:E5", 6);
         put(s.range(u"C3"), u"Value", Variant(2.0));
         // C2 and D2 lie in the bold row 2, so clearing them takes a plain format that hides the
         // row's, not just dropping what the block gave. C3 keeps its value 2.
         call(s.range(u"C2:D3"), u"ClearFormats");
         call(s.range(u"B4:B5"), u"Clear");
         call(s.range(u"E1:E5"), u"ClearContents");
       }},
      {"rows and columns inserted and deleted",
       [](const Sheet& s) {
         fill(s, u"B2:E6", 6);
         border(s, u"B2:E6", 12, u"Weight", 2);
         put(s.range(u"C3"), u"Value", Variant(7.0));
         call(get(s.range(u"A4"), u"EntireRow"), u"Insert");
         call(get(s.range(u"C1"), u"EntireColumn"), u"Delete");
         call(s.range(u"B3:C3"), u"Insert", {Variant(-4121)});
         call(s.range(u"D2:D4"), u"Delete", {Variant(-4159)});
       }},
      {"blocks moved by whole rows and columns",
       [](const Sheet& s) {
         fill(s, u"B2:E9", 6);
         border(s, u"B2:E9", 12, u"Weight", -4138);
         font(s, u"D:D", u"Bold", Variant(true));
         font(s, u"G2:H9", u"Bold", Variant(false));  // cells that keep the plain format
         fill(s, u"3:3", 4);
         // Below a formatted row: its cells whose format is the row's are not copied as cells.
         call(get(s.range(u"4:4"), u"EntireRow"), u"Insert");
         put(s.range(u"C4"), u"Value", Variant(3.0));
         call(get(s.range(u"5:6"), u"EntireRow"), u"Insert");
         call(get(s.range(u"A1"), u"EntireRow"), u"Insert");
         call(get(s.range(u"3:4"), u"EntireRow"), u"Delete");
         call(get(s.range(u"C:D"), u"EntireColumn"), u"Insert");
         call(get(s.range(u"B1"), u"EntireColumn"), u"Delete");
         call(get(s.range(u"A1"), u"EntireColumn"), u"Insert");
         call(s.range(u"4:4"), u"Insert", {Variant(-4121), Variant(1)});
         // Cells reaching the last row: rows deleted above them bring empty rows in below.
         fill(s, u"B1048570:C1048576", 5);
         // The filled part is seven rows deep, 1048570 to 1048576. Two rows go, so the fill ends
         // at 1048574 and the last two rows of the grid come in unfilled, where probe rows 1048575
         // and 1048576 look.
         call(get(s.range(u"1048572:1048573"), u"EntireRow"), u"Delete");
         call(get(s.range(u"E:F"), u"EntireColumn"), u"Delete");
       }},
      {"columns inserted beside blocks",
       [](const Sheet& s) {
         font(s, u"B:B", u"Bold", Variant(true));
         font(s, u"B2:C5", u"Bold", Variant(true));  // the block's cells in B show B's own format
         fill(s, u"B7:E9", 6);
         put(s.range(u"D8"), u"Value", Variant(1.0));  // a row with an entry, not in B
         put(s.range(u"B9"), u"Value", Variant(2.0));
         call(get(s.range(u"C1"), u"EntireColumn"), u"Insert");
         // The insert before column C pushed the fill's right end from E to F, so this one starts
         // on the block's last column and takes in one column beyond it.
         call(s.range(u"F:G"), u"Insert", {Variant(-4161), Variant(1)});
       }},
      {"a formatted block filled down",
       [](const Sheet& s) {
         fill(s, u"B2:D3", 6);
         font(s, u"B2:D2", u"Bold", Variant(true));
         put(s.range(u"B2"), u"Value", Variant(1.0));
         put(s.range(u"B3"), u"Value", Variant(2.0));
         call(s.range(u"B2:D3"), u"AutoFill", {s.range(u"B2:D9")});
       }},
      {"row heights fitted to the fonts of format-only cells",
       [](const Sheet& s) {
         font(s, u"B2:E6", u"Size", Variant(20));
         put(s.range(u"C4"), u"Value", Variant(u"x"));
         call(get(s.range(u"A1:A8"), u"EntireRow"), u"AutoFit");
       }},
      {"values put in one block over blocks of several formats",
       [](const Sheet& s) {
         fill(s, u"B2:D9", 6);
         font(s, u"F1:H12", u"Bold", Variant(true));
         put(s.range(u"C5:G5"), u"NumberFormat", Variant(u"0.00"));
         put(s.range(u"E:E"), u"HorizontalAlignment", Variant(-4108));
         put(s.range(u"3:3"), u"WrapText", Variant(true));
         Array values = Array::matrix(VarType::Variant, 1, 12, 1, 10);
         // The matrix is stored column by column, hence i + j * 12. For i = 4 and j = 2 that is
         // element 28, cell C5, with 42. Where (i + j) % 4 is 1, as in A2, the element stays
         // Empty, so the put meets gaps in every column.
         for (int32_t j = 0; j < 10; ++j)
           for (int32_t i = 0; i < 12; ++i)
             if ((i + j) % 4 != 1) values.mutable_data()[i + j * 12] = Variant(double(i * 10 + j));
         put(s.range(u"A1:J12"), u"Value", Variant(std::move(values)));
         // Rows written again from the left over cells the first put made.
         put(s.range(u"A4:I4"), u"Value", Variant(u"x"));
       }},
  };
  return all;
}

// Cells that show what the layers and blocks do: the top-left corner and the grid's far edges.
std::vector<std::pair<int32_t, int32_t>> probe_cells() {
  std::vector<std::pair<int32_t, int32_t>> out;
  // 18 rows by 13 columns, 234 cells. Rows and columns count from 1 and the grid ends at row
  // 1048576 and column 16384, so the far corner shows whether a format stops short of the edge.
  for (int32_t r : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 1048568, 1048569, 1048570, 1048575, 1048576})
    for (int32_t c : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16383, 16384}) out.emplace_back(r, c);
  return out;
}

const char16_t* const kProbeRanges[] = {u"A1:K13",       u"A1048560:K1048576",
                                        u"B2:E6",        u"B2:D4",
                                        u"B2:D3",        u"C3:D4",
                                        u"A4:J5",        u"D:D",
                                        u"3:3",          u"B2:B9",
                                        u"E1:H12",       u"C6:I7",
                                        u"A1:XFD1048576"};

// Gives 34 answers per range, in a fixed order: 4 of the font, 1 fill, 4 of the range, 1 for all
// borders and 8 times 3 for single borders. The test divides by 34 to name the range, so a member
// added here has to change that number too.
std::vector<Variant> range_answers(const Sheet& s) {
  std::vector<Variant> out;
  for (const char16_t* a : kProbeRanges) {
    Variant r = s.range(a);
    Variant f = get(r, u"Font");
    for (const char16_t* m : {u"Bold", u"Italic", u"Size", u"Name"}) out.push_back(get(f, m));
    out.push_back(get(get(r, u"Interior"), u"ColorIndex"));
    for (const char16_t* m : {u"NumberFormat", u"HorizontalAlignment", u"WrapText", u"Locked"})
      out.push_back(get(r, m));
    Variant borders = get(r, u"Borders");
    out.push_back(get(borders, u"LineStyle"));
    for (int32_t i = 5; i <= 12; ++i) {
      Variant b = call(borders, u"Item", {i});
      for (const char16_t* m : {u"LineStyle", u"Weight", u"ColorIndex"}) out.push_back(get(b, m));
    }
  }
  return out;
}

// Carries the Style itself and not its id: the two sheets have separate style tables, where one
// format may have different numbers.
struct Stored {
  int32_t r, c;
  Style style;
  Variant value;
  friend bool operator==(const Stored& a, const Stored& b) {
    return a.r == b.r && a.c == b.c && a.style == b.style && same(a.value, b.value);
  }
};

std::vector<Stored> stored_cells(const Sheet& s) {
  std::vector<Stored> out;
  const StyleTable& styles = s.model().book->styles;
  for (const auto& [r, row] : s.model().cells.rows())
    for (const Cell& cell : row.cells) out.push_back(Stored{r, cell.col, styles.get(cell.style), cell.value});
  return out;
}

std::vector<std::pair<int32_t, Style>> layer_styles(const Sheet& s) {
  const CellStore& cells = s.model().cells;
  const StyleTable& styles = s.model().book->styles;
  // One list for all layers, told apart by key: 0 is the sheet, a positive number a row, a
  // negative one a column. Row 3 is 3 and column C is -3; numbering from 1 keeps both off 0.
  std::vector<std::pair<int32_t, Style>> out{{0, styles.get(cells.sheet_style())}};
  for (auto [r, st] : cells.row_styles()) out.emplace_back(r, styles.get(st));
  for (auto [c, st] : cells.col_styles()) out.emplace_back(-c, styles.get(st));
  return out;
}

class FormatBlocksTest : public ::testing::TestWithParam<Case> {};

// The steps run under different limits, but the reads afterwards run under the restored one, so a
// difference points to what the steps stored and not to how it was read.
TEST_P(FormatBlocksTest, BlocksAnswerAsCellsStoredOneByOne) {
  const Case& c = GetParam();
  Sheet one_by_one, blocks;
  {
    LimitScope limit(INT64_MAX);
    c.steps(one_by_one);
  }
  {
    LimitScope limit(0);
    c.steps(blocks);
  }
  for (auto [r, col] : probe_cells())
    EXPECT_TRUE(one_by_one.style(r, col) == blocks.style(r, col)) << "cell " << r << "," << col;
  std::vector<Variant> a = range_answers(one_by_one), b = range_answers(blocks);
  ASSERT_EQ(a.size(), b.size());
  // Answer 70, for instance, belongs to range 70 / 34 = 2, B2:E6, and is its third answer, the
  // font size.
  for (size_t i = 0; i < a.size(); ++i)
    EXPECT_TRUE(same(a[i], b[i])) << "range answer " << i << " (" << utf8(kProbeRanges[i / 34]) << ")";
  EXPECT_EQ(get(get(one_by_one.sheet, u"UsedRange"), u"Address").string(),
            get(get(blocks.sheet, u"UsedRange"), u"Address").string());
  EXPECT_TRUE(stored_cells(one_by_one) == stored_cells(blocks));
  EXPECT_TRUE(layer_styles(one_by_one) == layer_styles(blocks));
  EXPECT_EQ(one_by_one.model().cells.row_pt(), blocks.model().cells.row_pt());
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatBlocksTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string n;
                           // googletest takes only letters, digits and underscores in a parameter
                           // name and wants each name once, so two cases must not differ in
                           // punctuation alone.
                           for (char ch : std::string(info.param.name)) n += std::isalnum(ch) ? ch : '_';
                           return n;
                         });

// The blocks stay blocks while nothing needs the cells one by one.
TEST(FormatBlocks, LargeBlocksAreKeptWithoutAnEntryPerCell) {
  // No LimitScope here: this runs with the default limit, which has to let 26 columns by 100000
  // rows, 2.6 million cells, go into blocks.
  Sheet s;
  fill(s, u"A1:Z100000", 6);
  border(s, u"A1:Z100000", 12, u"Weight", 2);
  // Leaves a frame one cell wide without bold, which is why bold reads Null over A1:Z100000 and
  // True over B2:Y99999.
  font(s, u"B2:Y99999", u"Bold", Variant(true));
  const CellStore& cells = s.model().cells;
  EXPECT_GT(cells.block_count(), 0u);
  EXPECT_LT(cells.block_count(), 20u);
  EXPECT_EQ(cells.row_styles().size(), 0u);
  EXPECT_TRUE(get(get(s.range(u"A1:Z100000"), u"Font"), u"Bold").is_null());
  EXPECT_TRUE(get(get(s.range(u"B2:Y99999"), u"Font"), u"Bold").boolean());
  EXPECT_EQ(get(get(s.range(u"A1:Z100000"), u"Interior"), u"ColorIndex").long_value(), 6);
  EXPECT_EQ(get(call(get(s.range(u"C5:D7"), u"Borders"), u"Item", {12}), u"Weight").long_value(), 2);
  EXPECT_EQ(get(get(s.sheet, u"UsedRange"), u"Address").string(), u"$A$1:$Z$100000");
}

// Borders on whole columns and on the whole sheet: each edge where the application draws it.
TEST(FormatBlocks, BordersOnWholeColumnsAndTheWholeSheet) {
  Sheet s;
  Variant columns = s.range(u"B:D");
  for (int32_t i : {7, 8, 9, 10, 11, 12}) border(s, u"B:D", i, u"Weight", -4138);
  struct Expect {
    // In row 7, column A has only a right edge and E only a left one, both shared with the framed
    // columns B:D, and F has none. Within B:D a cell has all four, even in the first and last row
    // of the grid.
    int32_t r, c;
    bool left, top, bottom, right;
  } expects[] = {
      {1, 2, true, true, true, true},       {500000, 3, true, true, true, true},
      {1048576, 4, true, true, true, true}, {7, 1, false, false, false, true},
      {7, 5, true, false, false, false},    {7, 6, false, false, false, false},
  };
  for (const auto& e : expects) {
    const Style& st = s.style(e.r, e.c);
    EXPECT_EQ(!st.borders[kLeft].none(), e.left) << e.r << "," << e.c;
    EXPECT_EQ(!st.borders[kTop].none(), e.top) << e.r << "," << e.c;
    EXPECT_EQ(!st.borders[kBottom].none(), e.bottom) << e.r << "," << e.c;
    EXPECT_EQ(!st.borders[kRight].none(), e.right) << e.r << "," << e.c;
  }
  EXPECT_EQ(get(call(get(columns, u"Borders"), u"Item", {12}), u"Weight").long_value(), -4138);
  EXPECT_LT(s.model().cells.block_count(), 20u);

  Sheet whole;
  for (int32_t i : {7, 8, 9, 10, 11, 12}) border(whole, u"A:XFD", i, u"Weight", 2);
  for (auto [r, c] : {std::pair{1, 1}, {2, 2}, {1048576, 16384}, {700000, 9000}}) {
    const Style& st = whole.style(r, c);
    for (BorderSlot slot : {kLeft, kTop, kBottom, kRight})
      EXPECT_FALSE(st.borders[slot].none()) << r << "," << c;
  }
  // Only Weight was set. That alone draws a line, so the style reads 1, and it reads as one value
  // because no cell differs.
  EXPECT_EQ(get(get(whole.range(u"A:XFD"), u"Borders"), u"LineStyle").long_value(), 1);
}

// Deleting another sheet turns the formulas that refer to it to #REF! and leaves the blocks of every
// sheet as blocks: the walk for formulas goes over the cells with entries only.
TEST(FormatBlocks, DeletingASheetKeepsTheBlocks) {
  Sheet s;
  Variant other = call(get(s.book, u"Worksheets"), u"Add", {Variant::missing(), s.sheet});
  put(get(other, u"Range", {Variant(u"A1")}), u"Value", Variant(5.0));
  fill(s, u"A1:Z100000", 6);
  border(s, u"B:D", 12, u"Weight", 2);
  const String other_name = get(other, u"Name").string();
  // AB1 lies outside A:Z, so the formula gets an entry without cutting the filled block. A1 of the
  // other sheet holds 5, which gives 10.
  put(s.range(u"AB1"), u"Formula", Variant(u"=" + other_name + u"!A1*2"));
  EXPECT_EQ(runtime::to_double(get(s.range(u"AB1"), u"Value")), 10);
  const size_t blocks = s.model().cells.block_count();
  // With no blocks at the start, the equal count after the deletion would prove nothing.
  ASSERT_GT(blocks, 0u);
  call(other, u"Delete");
  EXPECT_EQ(s.model().cells.block_count(), blocks);
  // A walk that broke up the blocks would leave millions of entries here.
  EXPECT_LT(s.model().cells.entries().size(), 10u);
  EXPECT_EQ(get(s.range(u"AB1"), u"Formula").string(), u"=#REF!A1*2");
  EXPECT_EQ(get(get(s.range(u"C50000"), u"Interior"), u"ColorIndex").long_value(), 6);
}

}  // namespace
}  // namespace lorvane::host::testing
