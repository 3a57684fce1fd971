// riuCreateTable and riuDeleteTable on sheets of the in-memory host.
#include "support/failing_host.h"
#include "table_fixture.h"
#include "tables/range_iterator_utils.h"

namespace lorvane::tables {
namespace {

// Creates and deletes whole tables on a sheet of its own and checks the cells, names, formats and
// return codes that result. A case fills a CreateTableRequest through columns() and request(),
// create() passes it on and stores the iterator in ret, and table() reads it from there; deletion
// cases then hand that iterator to riuDeleteTable. A layout runs in the order pre-indent, heading
// rows, top edge, data, closing row, post-indent, and the expected addresses follow from adding
// these up. Both calls answer 1 for success, 0 for a refusal and -1 for a request that cannot be
// met.
class TableCreationTest : public TableFixture {
 protected:
  TableCreationTest() : ws(call(get(book, u"Worksheets"), u"Add")) { put(ws, u"Name", text(u"Sheet T")); }

  Variant cell(StringView address) { return testing::range(ws, address); }
  Variant at(StringView address) { return testing::value_at(ws, address); }
  // Each declaration holds a column's name, number format and title, in that order. The first goes
  // in through setx and the later ones through addx, which appends.
  Ref<riuColumn> columns(std::initializer_list<std::array<Variant, 3>> decls) {
    Ref<riuColumn> c = make_object<riuColumn>();
    bool first = true;
    for (const auto& d : decls) {
      if (first) {
        c->setx(d[0], d[1], d[2]);
      } else {
        c->addx(d[0], d[1], d[2]);
      }
      first = false;
    }
    return c;
  }
  // Only the anchor, table name and columns are set here; the other fields keep the request's
  // defaults, which several cases rely on, such as one pre-indent row and no data rows.
  CreateTableRequest request(const Variant& anchor, StringView table_name, const Ref<riuColumn>& decl) {
    CreateTableRequest q;
    q.anchor = anchor;
    q.table_name = String(table_name);
    q.col_decl = Variant(static_cast<Object*>(decl.get()));
    return q;
  }
  // The request is taken by reference because creation writes clamped counts back into it, and ret
  // is reused, so a second call in one case replaces what table() returns.
  int32_t create(CreateTableRequest& q) { return RangeIteratorUtils::riuCreateTable(ret, q); }
  RangeIterator& table() { return iterator_of(ret); }
  bool name_exists(StringView name) {
    try {
      call(get(book, u"Names"), u"Item", {text(name)});
      return true;
    } catch (const AutomationError&) {
      return false;
    }
  }
  String refers_to(StringView name) {
    return runtime::to_text(get(call(get(book, u"Names"), u"Item", {text(name)}), u"RefersTo"));
  }
  Variant eval(StringView formula) { return call(ws, u"Evaluate", {text(formula)}); }
  int32_t line_style(StringView address, int32_t border) {
    return as_long(get(call(get(cell(address), u"Borders"), u"Item", {border}), u"LineStyle"));
  }

  // Column names of a workbook-level table refer to it as 'Book'!name, which the application reads.
  bool host_reads_book_qualified_names() {
    // The target is defined first so that a refusal of the second name can only concern the
    // workbook qualifier, not a missing name.
    add_name(u"probe_target", u"=1");
    try {
      add_name(u"probe_ref", u"='" + runtime::to_text(get(book, u"Name")) + u"'!probe_target");
      return true;
    } catch (const AutomationError&) {
      return false;
    }
  }

  Variant ws;
  Variant ret;
  static constexpr int32_t kTop = 8, kBottom = 9, kLeft = 7, kRight = 10;
};

// Stands for a part of a column declaration that is left out: no name, no format or no title.
Variant E() {
  return Variant();
}

TEST_F(TableCreationTest, RowsBelowATwoRowAnchor) {
  put(cell(u"A20"), u"Value", text(u"below"));
  auto decl = columns({{text(u"c_id"), E(), E()}, {text(u"c_val"), E(), E()}, {text(u"c_note"), E(), E()}});
  CreateTableRequest q = request(cell(u"A5:A6"), u"tbl", decl);
  q.location = riuTLRows;
  q.default_size = 3;
  q.local_table_name = true;
  ASSERT_EQ(create(q), 1);
  RangeIterator& t = table();
  // Insertion starts below the anchor's last row: row 7 is the pre-indent, 8 the top edge, 9 to 11
  // the data and 12 the closing row.
  EXPECT_EQ(address(t.refrn()), u"$A$8:$C$12");
  EXPECT_EQ(t.pos(), 9);
  EXPECT_EQ(t.pos0(), 9);
  EXPECT_EQ(t.pos9(), 11);
  EXPECT_EQ(runtime::to_text(at(u"A26")), u"below");  // six rows inserted at row 7
  // The closing row gets a blank in its first and last cells only, so B12 between them stays
  // empty.
  EXPECT_EQ(runtime::to_text(at(u"A12")), u" ");
  EXPECT_EQ(runtime::to_text(at(u"C12")), u" ");
  EXPECT_TRUE(at(u"B12").is_empty());
  EXPECT_TRUE(at(u"A7").is_empty());
  EXPECT_EQ(refers_to(u"'Sheet T'!tbl"), u"='Sheet T'!$A$8:$C$12");
  // Column names give each column's index on the sheet, and follow inserted columns.
  EXPECT_EQ(runtime::to_double(eval(u"c_val")), 2);
  EXPECT_EQ(t.field_index(u"c_note"), 3);
  // The new column B pushes c_note from the third to the fourth place, while c_id, left of it,
  // keeps its index.
  call(get(cell(u"B1"), u"EntireColumn"), u"Insert");
  EXPECT_EQ(runtime::to_double(eval(u"c_note")), 4);
  EXPECT_EQ(runtime::to_double(eval(u"c_id")), 1);
}

TEST_F(TableCreationTest, NoDataRowsGivesAnEmptyIterator) {
  auto decl = columns({{text(u"only"), E(), E()}});
  CreateTableRequest q = request(cell(u"B2"), u"", decl);
  q.location = riuTLRectangle;
  q.default_size = -5;
  ASSERT_EQ(create(q), 1);
  // A negative size is clamped to 0, and the request itself shows the clamped value afterwards.
  EXPECT_EQ(q.default_size, 0);
  RangeIterator& t = table();
  EXPECT_TRUE(t.is_empty());
  // Pre-indent row 3, top edge 4, closing 5.
  EXPECT_EQ(address(t.refrn()), u"$B$4:$B$5");
  EXPECT_EQ(t.pos(), 5);  // the closing row
  // One column: only the first cell of the closing row gets the blank.
  EXPECT_EQ(runtime::to_text(at(u"B5")), u" ");
  EXPECT_EQ(runtime::to_double(eval(u"only")), 1);
}

TEST_F(TableCreationTest, HeadingAreaWithTitleColumnTitlesAndNumbers) {
  auto decl = columns({{text(u"h_a"), text(u"0.00"), text(u"Alpha")},
                       {text(u"h_b"), E(), E()},
                       {text(u"h_c"), text(u"@"), text(u"Gamma")}});
  CreateTableRequest q = request(cell(u"A1"), u"htbl", decl);
  // A reserved table uses the cells from the anchor on instead of inserting any, so the anchor's
  // own row 1 is the pre-indent.
  q.location = riuTLReserved;
  q.default_size = 2;
  q.table_title = text(u"Inventory 2026");
  q.col_numbers = true;
  q.local_table_name = true;
  q.heading_name = u"hhead";
  ASSERT_EQ(create(q), 1);
  // Rows: pre-indent 1, title 2, column titles 3, numbers 4, top edge 5, data 6-7, closing 8.
  EXPECT_EQ(address(table().refrn()), u"$A$5:$C$8");
  EXPECT_EQ(runtime::to_text(at(u"A2")), u"Inventory 2026");
  EXPECT_EQ(runtime::to_text(at(u"A3")), u"Alpha");
  EXPECT_TRUE(at(u"B3").is_empty());
  EXPECT_EQ(runtime::to_text(at(u"C3")), u"Gamma");
  for (int32_t i = 1; i <= 3; ++i) {
    Variant v = get(get(ws, u"Cells", {4, i}), u"Value");
    EXPECT_EQ(runtime::to_double(v), i);
  }
  // The heading name spans the title, the column titles and the numbers, and leaves out both the
  // pre-indent and the top edge row.
  EXPECT_EQ(refers_to(u"'Sheet T'!hhead"), u"='Sheet T'!$A$2:$C$4");
  // A column's format covers its edge rows as well as its data, and a column declared without one
  // stays General.
  EXPECT_EQ(runtime::to_text(get(cell(u"A5:A8"), u"NumberFormat")), u"0.00");
  EXPECT_EQ(runtime::to_text(get(cell(u"C6"), u"NumberFormat")), u"@");
  EXPECT_EQ(runtime::to_text(get(cell(u"B6"), u"NumberFormat")), u"General");
  EXPECT_EQ(runtime::to_double(get(get(cell(u"A2:C2"), u"Font"), u"Size")), 10);
  EXPECT_EQ(runtime::to_double(get(get(cell(u"A3:C3"), u"Font"), u"Size")), 8);
  EXPECT_TRUE(as_bool(get(cell(u"A3:C3"), u"WrapText")));
  EXPECT_EQ(as_long(get(cell(u"A3:C3"), u"VerticalAlignment")), -4160);
  EXPECT_EQ(as_long(get(cell(u"A4:C4"), u"HorizontalAlignment")), -4108);
  EXPECT_EQ(runtime::to_double(get(get(cell(u"A5:C8"), u"Font"), u"Size")), 8);
  // Column A is declared as 0.00, but the title cell above it is formatted as text, so column
  // formats do not reach into the heading.
  EXPECT_EQ(runtime::to_text(get(cell(u"A2"), u"NumberFormat")), u"@");
}

TEST_F(TableCreationTest, OutlineDigitsAndEdgeFill) {
  auto decl = columns({{E(), E(), E()}, {E(), E(), E()}});
  CreateTableRequest q = request(cell(u"D3"), u"", decl);
  q.location = riuTLReserved;
  q.default_size = 2;
  q.table_title = text(u"T");
  // Each digit sets the outline of one area: 1 the heading, 2 the edge rows and 3 the data rows.
  q.outline = 123;
  q.border_color_index = Variant(int32_t(15));
  ASSERT_EQ(create(q), 1);
  // Title D4, top edge D5, data D6:E7, closing D8.
  EXPECT_EQ(address(table().refrn()), u"$D$5:$E$8");
  EXPECT_EQ(line_style(u"D6", kLeft), 1);  // preset 3 over the data rows
  EXPECT_EQ(line_style(u"E7", kRight), 1);
  EXPECT_EQ(line_style(u"D5", kLeft), 1);  // preset 2 over the edge rows
  EXPECT_EQ(line_style(u"D8", kBottom), 1);
  // Level 1 over the heading removes its borders, the line it shares with the top edge row too.
  EXPECT_EQ(line_style(u"D4", kTop), -4142);
  EXPECT_EQ(line_style(u"D5", kTop), -4142);
  // The border colour fills the top edge and closing rows across both columns and leaves the data
  // rows between them unfilled.
  EXPECT_EQ(as_long(get(get(cell(u"D5:E5"), u"Interior"), u"ColorIndex")), 15);
  EXPECT_EQ(as_long(get(get(cell(u"D8:E8"), u"Interior"), u"ColorIndex")), 15);
  EXPECT_EQ(as_long(get(get(cell(u"D6:E7"), u"Interior"), u"ColorIndex")), -4142);
}

TEST_F(TableCreationTest, TakenNamesRefuseWithNothingChanged) {
  auto decl = columns({{text(u"k_one"), E(), E()}});
  CreateTableRequest q = request(cell(u"A5"), u"", decl);
  q.location = riuTLRows;
  q.default_size = 1;
  ASSERT_EQ(create(q), 1);
  add_name(u"same", u"=1");
  put(cell(u"A30"), u"Value", text(u"marker"));

  CreateTableRequest again = request(cell(u"A20"), u"same", columns({{E(), E(), E()}}));
  again.location = riuTLRows;
  EXPECT_EQ(create(again), 0);
  // ret still held the valid iterator of the first table, so this also shows that a refusal does
  // not leave an old result behind.
  EXPECT_FALSE(table().is_valid());
  // A marker still in row 30 proves that the names were checked before any row was inserted.
  EXPECT_EQ(runtime::to_text(at(u"A30")), u"marker");
  again.edit_table_name = true;
  EXPECT_EQ(create(again), 1);
  EXPECT_EQ(refers_to(u"same"), runtime::to_text(Variant(u"='Sheet T'!" + address(table().refrn()))));

  // A column name of an earlier table blocks a new one unless it may be replaced.
  CreateTableRequest cols =
      request(cell(u"A40"), u"", columns({{E(), E(), E()}, {text(u"k_one"), E(), E()}}));
  cols.location = riuTLRows;
  EXPECT_EQ(create(cols), 0);
  cols.edit_col_names = true;
  EXPECT_EQ(create(cols), 1);
  // The name now belongs to the new table, where k_one is the second column instead of the first.
  EXPECT_EQ(runtime::to_double(eval(u"k_one")), 2);
}

// On its own sheet a sheet-level name hides a workbook-level one of the same spelling, so the new
// column name could not be reached there. Permission to edit names does not lift this refusal;
// defining the column at sheet level does, because it replaces that very name.
TEST_F(TableCreationTest, SheetLevelNameBlocksWorkbookLevelColumnName) {
  add_name(u"'Sheet T'!shared", u"=1");
  CreateTableRequest q = request(cell(u"A5"), u"", columns({{text(u"shared"), E(), E()}}));
  q.location = riuTLRows;
  q.local_col_names = false;
  q.edit_col_names = true;
  EXPECT_EQ(create(q), 0);
  q.local_col_names = true;
  EXPECT_EQ(create(q), 1);
  EXPECT_EQ(runtime::to_double(eval(u"shared")), 1);  // the sheet-level name was redefined
}

TEST_F(TableCreationTest, HeadingNameTaken) {
  add_name(u"'Sheet T'!head", u"=1");
  CreateTableRequest q = request(cell(u"A5"), u"", columns({{E(), E(), E()}}));
  q.location = riuTLRows;
  q.heading_name = u"head";
  // The request has no title and no column titles yet, so the taken name alone is enough for a
  // refusal, even with no heading rows to give it to.
  EXPECT_EQ(create(q), 0);
  q.edit_heading_name = true;
  q.table_title = text(u"x");
  EXPECT_EQ(create(q), 1);
  // Row 6 is the pre-indent and row 7 the title, the only heading row, so the name covers a single
  // cell.
  EXPECT_EQ(refers_to(u"'Sheet T'!head"), u"='Sheet T'!$A$7");
}

TEST_F(TableCreationTest, ColumnsLocationInsertsIndentedColumns) {
  put(cell(u"B1"), u"Value", text(u"right of anchor"));
  auto decl = columns({{text(u"q_a"), E(), E()}, {text(u"q_b"), E(), E()}});
  CreateTableRequest q = request(cell(u"A1:A3"), u"ctbl", decl);
  q.local_table_name = true;
  q.location = riuTLColumns;
  q.default_size = 2;
  // For a table placed in columns the indents count columns, not rows, which is why no row is
  // spent on them and the top edge lies in row 1.
  q.pre_indent = 1;
  q.post_indent = 1;
  ASSERT_EQ(create(q), 1);
  // Four columns inserted at B: indent B, table C:D, indent E; the layout starts at row 1.
  EXPECT_EQ(address(table().refrn()), u"$C$1:$D$4");
  EXPECT_EQ(runtime::to_text(at(u"F1")), u"right of anchor");
  EXPECT_EQ(runtime::to_double(get(cell(u"B1"), u"ColumnWidth")), 2);
  EXPECT_EQ(runtime::to_double(get(cell(u"E1"), u"ColumnWidth")), 2);
  // Only the indent columns are narrowed; the table's own columns get the sheet's standard width.
  EXPECT_EQ(runtime::to_double(get(cell(u"C1"), u"ColumnWidth")),
            runtime::to_double(get(ws, u"StandardWidth")));
  EXPECT_EQ(runtime::to_double(eval(u"q_b")), 2);
}

// One pre-indent row, two edge rows and five data rows make eight. From the row below rows - 12
// they would end at rows - 4, still on the sheet, so the refusal shows that some rows at the
// sheet's end must stay free. Every case must also leave the iterator invalid and the name
// undefined.
TEST_F(TableCreationTest, NoRoomGivesMinusOne) {
  const int32_t rows = as_long(get(get(ws, u"Rows"), u"Count"));
  const int32_t cols = as_long(get(get(ws, u"Columns"), u"Count"));
  struct Case {
    const char* label;
    int32_t location;
    Variant anchor;
    int32_t size;
    int32_t ncols;
  } cases[] = {
      {"rows beyond the last row limit", riuTLRows, get(ws, u"Cells", {rows - 12, 1}), 5, 1},
      {"reserved too low", riuTLReserved, get(ws, u"Cells", {rows - 12, 1}), 5, 1},
      {"rectangle too wide", riuTLRectangle, get(ws, u"Cells", {1, cols - 1}), 1, 3},
      {"reserved too wide", riuTLReserved, get(ws, u"Cells", {3, cols - 1}), 1, 2},
      {"columns too many", riuTLColumns, get(ws, u"Cells", {1, cols - 3}), 1, 3},
  };
  put(cell(u"A2"), u"Value", text(u"kept"));
  for (const Case& c : cases) {
    Ref<riuColumn> decl = make_object<riuColumn>();
    // Resizing gives the wanted number of columns without names, formats or titles, as only the
    // width matters here.
    decl->resize(c.ncols);
    CreateTableRequest q = request(c.anchor, u"room", decl);
    q.location = c.location;
    q.default_size = c.size;
    EXPECT_EQ(create(q), -1) << c.label;
    EXPECT_FALSE(table().is_valid()) << c.label;
    EXPECT_FALSE(name_exists(u"room")) << c.label;
  }
  EXPECT_EQ(runtime::to_text(at(u"A2")), u"kept");
}

TEST_F(TableCreationTest, NamesNearTheSheetEndBlockInsertion) {
  const int32_t rows = as_long(get(get(ws, u"Rows"), u"Count"));
  // The smallest table inserts three rows (pre-indent, top edge, closing row), which would move
  // this name from rows - 3 onto the last row, and that already counts as too close.
  add_name(u"far", u"='Sheet T'!$C$" + utf16(std::to_string(rows - 3)));
  CreateTableRequest q = request(cell(u"A5"), u"", columns({{E(), E(), E()}}));
  q.location = riuTLRows;
  EXPECT_EQ(create(q), -1);
  q.location = riuTLRectangle;
  EXPECT_EQ(create(q), 1);  // column A only: the name lies in column C
  q.anchor = cell(u"C5");
  EXPECT_EQ(create(q), -1);
  // The columns matter as much as the rows: a value in column D blocks an insertion at D5, just as
  // the name in column C blocked the one at C5.
  put(get(ws, u"Cells", {rows - 2, 4}), u"Value", Variant(1.0));
  q.anchor = cell(u"D5");
  EXPECT_EQ(create(q), -1);  // data in the way at the sheet's end
}

TEST_F(TableCreationTest, DeclarationsThatCannotMakeATable) {
  CreateTableRequest q = request(cell(u"A5"), u"", columns({{E(), E(), E()}}));
  q.col_decl = Variant(static_cast<Object*>(make_object<riuKey>().get()));
  // An object of the wrong class gives error 13 (type mismatch), and a value that is no object
  // gives 424 (object required). These are raised as errors, not returned as codes.
  EXPECT_AUTOMATION_ERROR(create(q), 13);
  q.col_decl = Variant(1.0);
  EXPECT_AUTOMATION_ERROR(create(q), 424);
  Ref<riuColumn> wide = make_object<riuColumn>();
  // The count is just under the int32_t limit of 2147483647. It is measured against the sheet and
  // refused with -1.
  wide->resize(2000000000);
  q.col_decl = Variant(static_cast<Object*>(wide.get()));
  EXPECT_EQ(create(q), -1);
  EXPECT_FALSE(table().is_valid());
}

TEST_F(TableCreationTest, SheetNameWithAnApostropheIsQuotedAsTheApplicationWritesIt) {
  put(ws, u"Name", text(u"Bob's"));
  CreateTableRequest q =
      request(cell(u"A5"), u"bobs", columns({{text(u"b_a"), E(), E()}, {text(u"b_b"), E(), E()}}));
  q.location = riuTLRows;
  q.local_col_names = false;
  q.default_size = 1;
  // The column names need the table's name as origin only when it is not workbook-level.
  q.table_name.clear();
  ASSERT_EQ(create(q), 1);
  EXPECT_EQ(runtime::to_double(eval(u"b_b")), 2);
  // The index is computed by the host from addresses: the column's own number minus that of the
  // table's first column, plus 1. The apostrophe in the sheet name has to be doubled inside the
  // quotes for the reference to parse.
  EXPECT_EQ(refers_to(u"b_a"), u"=COLUMN('Bob''s'!$A$7)-COLUMN('Bob''s'!$A$7:$A$9)+1");
  // This name covers exactly the table's cells, rows 7 to 9, and deletion has to find it although
  // the sheet name is written with a doubled apostrophe.
  add_name(u"bobs_cells", u"='Bob''s'!$A$7:$B$9");
  DeleteTableRequest d;
  d.location = riuTLRows;
  d.pre_indent = 1;
  EXPECT_EQ(RangeIteratorUtils::riuDeleteTable(table(), d), 1);
  EXPECT_FALSE(name_exists(u"bobs_cells"));
}

TEST_F(TableCreationTest, HostFailuresReachTheCallerUnchanged) {
  auto control = std::make_shared<testing::FailureControl>();
  Variant anchor = testing::wrap(cell(u"A5"), control);
  // The insertion itself fails here, and the caller receives the host's own number and description
  // instead of a return code.
  control->fail(u"Insert").description = u"protected";
  CreateTableRequest q = request(anchor, u"", columns({{E(), E(), E()}}));
  q.location = riuTLRows;
  EXPECT_AUTOMATION_ERROR_TEXT(create(q), 1004, u"protected");
  EXPECT_FALSE(table().is_valid());
  // A failure after the room was made leaves what was done.
  control->clear();
  control->fail(u"Font");
  put(cell(u"A30"), u"Value", text(u"moved"));
  EXPECT_AUTOMATION_ERROR(create(q), 1004);
  // Fonts are set after the three rows have been inserted, so the marker has moved from row 30 to
  // 33 and is not moved back.
  EXPECT_EQ(runtime::to_text(at(u"A33")), u"moved");
}

// Creation does not check the location itself, so the error comes from the host; deletion answers
// an unknown location with -1 instead.
TEST_F(TableCreationTest, UnknownLocationFailsAtTheHost) {
  CreateTableRequest q = request(cell(u"A5"), u"", columns({{E(), E(), E()}}));
  q.location = 7;
  EXPECT_AUTOMATION_ERROR(create(q), 1004);
}

TEST_F(TableCreationTest, LateBoundCallWritesBackClampedCounts) {
  Variant utils(global_object(u"RangeIteratorUtils").get());
  Variant decl = call(utils, u"riuNewColumn");
  // setx returns the declaration, which lets addx be called on its result.
  call(call(decl, u"setx", {text(u"lb_a")}), u"addx", {text(u"lb_b")});
  // The counts are separate Variants because the call writes the clamped values back into its
  // arguments.
  Variant out, size(int32_t(-2)), pre(int32_t(-1)), post(int32_t(-4));
  Variant code =
      call(utils, u"riuCreateTable",
           {out, cell(u"A5"), text(u"lbt"), decl, 2, 0, size, true, true, false, false, pre, post});
  EXPECT_EQ(as_long(code), 1);
  EXPECT_EQ(as_long(size), 0);
  EXPECT_EQ(as_long(pre), 0);
  EXPECT_EQ(as_long(post), 0);
  EXPECT_EQ(runtime::type_name(out), u"RangeIterator");
  // With the pre-indent clamped to 0 the top edge comes directly below the anchor in row 6, and
  // the closing row 7 is also where pos stands, as there are no data rows.
  EXPECT_EQ(address(get(out, u"refrn")), u"$A$6:$B$7");
  EXPECT_EQ(as_long(get(out, u"pos")), 7);
}

TEST_F(TableCreationTest, WorkbookLevelTableNameQualifiesColumnNames) {
  if (!host_reads_book_qualified_names())
    GTEST_SKIP() << "host: Names.Add refuses workbook-qualified name references such as 'Book1'!name";
  auto decl = columns({{text(u"w_a"), E(), E()}, {text(u"w_b"), E(), E()}});
  CreateTableRequest q = request(cell(u"A5"), u"wtbl", decl);
  q.location = riuTLRows;
  q.default_size = 2;
  q.col_numbers = true;
  ASSERT_EQ(create(q), 1);
  const String book_name = runtime::to_text(get(book, u"Name"));
  EXPECT_EQ(refers_to(u"wtbl"), u"='Sheet T'!$A$8:$B$11");
  EXPECT_EQ(runtime::to_double(eval(u"w_b")), 2);
  EXPECT_EQ(runtime::to_double(at(u"B7")), 2);  // the column-numbers row
  DeleteTableRequest d;
  d.location = riuTLRows;
  // One heading row (the numbers in row 7) and one pre-indent row (6) are named so that deletion
  // takes them along with rows 8 to 11.
  d.heading_limit = 1;
  d.pre_indent = 1;
  EXPECT_EQ(RangeIteratorUtils::riuDeleteTable(table(), d), 1);
  for (StringView n : {u"wtbl", u"w_a", u"w_b"}) EXPECT_FALSE(name_exists(n)) << utf8(n);
}

// Builds on the creation fixture because deletion needs a live iterator, so each case first
// creates the table it removes.
class TableDeletionTest : public TableCreationTest {};

TEST_F(TableDeletionTest, RowsTableRemovesItsRowsAndNames) {
  put(cell(u"A30"), u"Value", text(u"after"));
  auto decl = columns({{text(u"d_a"), E(), E()}, {text(u"d_b"), E(), E()}});
  CreateTableRequest q = request(cell(u"A5"), u"dtbl", decl);
  q.location = riuTLRows;
  q.default_size = 3;
  q.table_title = text(u"Title");
  q.local_table_name = true;
  ASSERT_EQ(create(q), 1);
  // pre-indent row 6, title 7, top edge 8, data 9-11, closing 12; "after" moved to A37.
  ASSERT_EQ(runtime::to_text(at(u"A37")), u"after");
  // The caller's own name covers exactly the table's range, and it has to go together with the
  // table's name.
  add_name(u"watch", u"='Sheet T'!$A$8:$B$12");
  DeleteTableRequest d;
  d.location = riuTLRows;
  d.heading_limit = 1;
  d.pre_indent = 1;
  EXPECT_EQ(RangeIteratorUtils::riuDeleteTable(table(), d), 1);
  EXPECT_FALSE(table().is_valid());
  // Seven rows had been inserted (6 to 12) and seven are removed, which brings the marker back
  // from row 37 to row 30.
  EXPECT_EQ(runtime::to_text(at(u"A30")), u"after");
  for (StringView n : {u"'Sheet T'!dtbl", u"watch"}) EXPECT_FALSE(name_exists(n)) << utf8(n);
}

TEST_F(TableDeletionTest, HeadingRowsStayWithoutHeadingLimit) {
  auto decl = columns({{E(), E(), text(u"Col")}});
  for (int32_t location : {riuTLRows, riuTLRectangle, riuTLReserved}) {
    Variant sheet = call(get(book, u"Worksheets"), u"Add");
    CreateTableRequest q = request(testing::range(sheet, u"A1"), u"", decl);
    q.location = location;
    q.pre_indent = 0;
    q.default_size = 1;
    ASSERT_EQ(create(q), 1);
    // With A1 alone as the anchor the layout starts in row 1 itself: column title 1, top edge 2,
    // data 3, closing row 4.
    ASSERT_EQ(address(table().refrn()), u"$A$2:$A$4") << location;
    DeleteTableRequest d;
    d.location = location;
    EXPECT_EQ(RangeIteratorUtils::riuDeleteTable(table(), d), 1) << location;
    EXPECT_EQ(runtime::to_text(testing::value_at(sheet, u"A1")), u"Col") << location;
    EXPECT_TRUE(testing::value_at(sheet, u"A3").is_empty()) << location;
  }
}

// The table lies in column B with column A as its indent. Whole columns are removed, so the title
// in B1 would go too; as no heading limit claims it, it counts as other data and the answer is 0
// until ignore_extra_data is set.
TEST_F(TableDeletionTest, ColumnsTableHeadingRowsAreExtraData) {
  CreateTableRequest q = request(cell(u"A1"), u"", columns({{E(), E(), text(u"Col")}}));
  q.location = riuTLColumns;
  q.default_size = 1;
  ASSERT_EQ(create(q), 1);
  ASSERT_EQ(address(table().refrn()), u"$B$2:$B$4");
  DeleteTableRequest d;
  d.location = riuTLColumns;
  d.pre_indent = 1;
  EXPECT_EQ(RangeIteratorUtils::riuDeleteTable(table(), d), 0);
  EXPECT_TRUE(table().is_valid());
  d.ignore_extra_data = true;
  EXPECT_EQ(RangeIteratorUtils::riuDeleteTable(table(), d), 1);
  EXPECT_TRUE(at(u"A1").is_empty());
  EXPECT_TRUE(at(u"B1").is_empty());
}

TEST_F(TableDeletionTest, OtherDataRefusesDeletion) {
  CreateTableRequest q = request(cell(u"B2"), u"", columns({{E(), E(), E()}, {E(), E(), E()}}));
  q.location = riuTLRectangle;
  q.default_size = 2;
  q.post_indent = 1;
  ASSERT_EQ(create(q), 1);
  ASSERT_EQ(address(table().refrn()), u"$B$4:$C$7");
  put(cell(u"B8"), u"Value", text(u"in the post-indent row"));
  DeleteTableRequest d;
  d.location = riuTLRectangle;
  d.post_indent = 1;
  EXPECT_EQ(RangeIteratorUtils::riuDeleteTable(table(), d), 0);
  EXPECT_EQ(runtime::to_text(at(u"B8")), u"in the post-indent row");
  // The negative count is clamped to 0, which takes row 8 out of the range to be deleted, so its
  // text no longer stands in the way.
  d.post_indent = -3;
  EXPECT_EQ(RangeIteratorUtils::riuDeleteTable(table(), d), 1);
  EXPECT_EQ(d.post_indent, 0);
  // Rows 4 to 7 are removed from the table's columns, and the text moves up by four, from B8 to
  // B4.
  EXPECT_EQ(runtime::to_text(at(u"B4")), u"in the post-indent row");
}

TEST_F(TableDeletionTest, RectangleRoundTripRemovesExactlyTheInsertedBlock) {
  // Each cell gets a value made from its own position, such as 302 for row 3, column 2, so a cell
  // shifted in either direction shows up in the comparison at the end.
  for (int32_t r = 1; r <= 20; ++r)
    for (int32_t c = 1; c <= 6; ++c) put(get(ws, u"Cells", {r, c}), u"Value", Variant(double(r * 100 + c)));
  auto decl = columns({{E(), E(), text(u"A")}, {E(), E(), E()}});
  CreateTableRequest q = request(cell(u"B3:C4"), u"rtbl", decl);
  q.location = riuTLRectangle;
  // The table has two columns, but the inserted block is widened to four, B to E. Deletion must be
  // given the same minimum or it would move fewer columns back than were pushed down.
  q.min_colcount = 4;
  q.default_size = 3;
  q.pre_indent = 2;
  q.post_indent = 1;
  q.table_title = text(u"T");
  q.local_table_name = true;
  ASSERT_EQ(create(q), 1);
  // Ten rows are inserted from row 5: two indent rows, the title in 7, column titles in 8, the
  // table in 9 to 13 and one post-indent row in 14.
  ASSERT_EQ(address(table().refrn()), u"$B$9:$C$13");
  DeleteTableRequest d;
  d.location = riuTLRectangle;
  d.min_colcount = 4;
  d.pre_indent = 2;
  d.post_indent = 1;
  d.heading_limit = 2;
  EXPECT_EQ(RangeIteratorUtils::riuDeleteTable(table(), d), 1);
  for (int32_t r = 1; r <= 20; ++r)
    for (int32_t c = 1; c <= 6; ++c)
      EXPECT_EQ(runtime::to_double(get(get(ws, u"Cells", {r, c}), u"Value")), r * 100 + c) << r << "," << c;
  EXPECT_FALSE(name_exists(u"'Sheet T'!rtbl"));
}

// Nothing was inserted for a reserved table, so deletion empties its cells, including the blank in
// the closing row, and removes its name without moving other cells.
TEST_F(TableDeletionTest, ReservedTableIsClearedInPlace) {
  put(cell(u"A20"), u"Value", text(u"stays"));
  CreateTableRequest q = request(cell(u"C3"), u"res", columns({{E(), E(), E()}}));
  q.location = riuTLReserved;
  q.default_size = 1;
  ASSERT_EQ(create(q), 1);
  ASSERT_EQ(address(table().refrn()), u"$C$4:$C$6");
  put(cell(u"C5"), u"Value", Variant(3.0));
  DeleteTableRequest d;
  d.location = riuTLReserved;
  d.pre_indent = 1;
  EXPECT_EQ(RangeIteratorUtils::riuDeleteTable(table(), d), 1);
  EXPECT_TRUE(at(u"C5").is_empty());
  EXPECT_TRUE(at(u"C6").is_empty());
  EXPECT_EQ(runtime::to_text(at(u"A20")), u"stays");
  EXPECT_FALSE(name_exists(u"res"));
}

TEST_F(TableDeletionTest, UnknownLocationIsInvalidInput) {
  CreateTableRequest q = request(cell(u"C3"), u"keepme", columns({{E(), E(), E()}}));
  q.location = riuTLReserved;
  ASSERT_EQ(create(q), 1);
  DeleteTableRequest d;
  d.location = 9;
  // The location is rejected before anything is touched, so both the name and the iterator remain
  // usable for another attempt.
  EXPECT_EQ(RangeIteratorUtils::riuDeleteTable(table(), d), -1);
  EXPECT_TRUE(name_exists(u"keepme"));
  EXPECT_TRUE(table().is_valid());
}

}  // namespace
}  // namespace lorvane::tables
