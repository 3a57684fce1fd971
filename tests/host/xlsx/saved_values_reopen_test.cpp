// Cell values the writer once lost or garbled on the way through a saved file, opened again.
#include <unistd.h>

#include "host/host_fixture.h"
#include "host/xlsx/xlsx_test_files.h"

namespace lorvane::host::testing {
namespace {

class SavedValuesTest : public HostTest {
 protected:
  // Saves the book, closes it and opens the file again; returns the first sheet of the reopened book.
  Variant reopened() {
    const std::string path = tmp.file("values" + std::to_string(++saves) + ".xlsx");
    call(book, u"SaveAs", {Variant(utf16(path))});
    call(book, u"Close");
    Variant wb = call(get(app, u"Workbooks"), u"Open", {Variant(utf16(path))});
    return get(wb, u"Worksheets", {1});
  }
  TempDir tmp{kOpenTestPrefix};
  int saves = 0;
  static Variant at(const Variant& s, const char16_t* address) {
    return get(s, u"Range", {Variant(String(address))});
  }
};

// Units that XML or UTF-8 cannot carry as they are: the non-characters U+FFFE and U+FFFF (expat refuses
// the part) and surrogates without their other half (UTF-8 has no form for them).
TEST_F(SavedValuesTest, TextsWithUnitsXmlCannotCarryReadBackWhole) {
  const String texts[] = {
      String(u"a\uFFFFb"),
      String(u"\uFFFE"),
      String(u"x") + char16_t(0xD800) + u"y",
      String(1, char16_t(0xDC00)) + u"z",
      String(u"_x0041") + char16_t(0xD801),
      String(u"pair \U0001F600 kept"),
  };
  int32_t row = 1;
  for (const String& t : texts) put(cell(row++, 1), u"Value", Variant(t));
  put(cell(1, 2), u"Formula", Variant(String(u"=\"q\uFFFF\"")));
  Variant s = reopened();
  row = 1;
  for (const String& t : texts) {
    Variant v = get(get(s, u"Cells", {row, 1}), u"Value");
    ASSERT_TRUE(v.is_string()) << row;
    EXPECT_EQ(v.string(), t) << row;
    ++row;
  }
  EXPECT_EQ(get(get(s, u"Cells", {1, 2}), u"Value").string(), u"q\uFFFF");
}

// The writing library has no cell type for errors; an error constant goes out as its literal as a formula
// and must come back as the constant, and a formula whose result is an error or a boolean must come back
// with that result, not the 0 the library writes as its cached value.
TEST_F(SavedValuesTest, ErrorsAndBooleanResultsReadBackAsThemselves) {
  set(u"A1", Variant(ErrorValue{2042}));
  set(u"A2", Variant(ErrorValue{2023}));
  set(u"A3", Variant(std::numeric_limits<double>::infinity()));
  put(range(u"B1"), u"Formula", Variant(u"=1/0"));
  put(range(u"B2"), u"Formula", Variant(u"=A1=A1"));
  put(range(u"B3"), u"Formula", Variant(u"=2>1"));
  put(range(u"B4"), u"Formula", Variant(u"=\"#N/A\""));
  Variant s = reopened();
  struct Case {
    const char16_t* cell;
    int32_t error;  // 0: no error
    bool has_formula;
    const char16_t* formula;
  } cases[] = {
      {u"A1", 2042, false, u"#N/A"}, {u"A2", 2023, false, u"#REF!"}, {u"A3", 2036, false, u"#NUM!"},
      {u"B1", 2007, true, u"=1/0"},  {u"B2", 2042, true, u"=A1=A1"},
  };
  for (const Case& c : cases) {
    Variant x = at(s, c.cell);
    Variant v = get(x, u"Value");
    ASSERT_TRUE(v.is_error()) << utf8(c.cell);
    EXPECT_EQ(v.error().scode, c.error) << utf8(c.cell);
    EXPECT_EQ(get(x, u"HasFormula").boolean(), c.has_formula) << utf8(c.cell);
    EXPECT_EQ(get(x, u"Formula").string(), c.formula) << utf8(c.cell);
  }
  Variant b3 = get(at(s, u"B3"), u"Value");
  ASSERT_TRUE(b3.is(VarType::Boolean));
  EXPECT_TRUE(b3.boolean());
  // A text result that spells an error stays a text.
  Variant b4 = get(at(s, u"B4"), u"Value");
  ASSERT_TRUE(b4.is_string());
  EXPECT_EQ(b4.string(), u"#N/A");
}

// A format code is a file text like a cell's: control characters and look-alikes of the escapes read
// back whole.
TEST_F(SavedValuesTest, FormatCodesWithControlCharactersReadBackWhole) {
  const String code = String(u"0.0\x01\"a\x1F\t\n\"") + u";_x0041_0";
  put(range(u"A1"), u"NumberFormat", Variant(code));
  set(u"A1", Variant(2.0));
  Variant s = reopened();
  EXPECT_EQ(get(at(s, u"A1"), u"NumberFormat").string(), code);
}

// The writing library keeps 127 bytes of a format code and would cut a longer one short: the save fails
// naming the code, and writes no file.
TEST_F(SavedValuesTest, AFormatCodeTooLongForTheWriterFailsTheSave) {
  const String code = u"0.00\"" + String(130, u'x') + u"\"";
  put(range(u"A1"), u"NumberFormat", Variant(code));
  set(u"A1", Variant(2.0));
  TempDir tmp(kOpenTestPrefix);
  const std::string path = tmp.file("long.xlsx");
  EXPECT_AUTOMATION_ERROR(call(book, u"SaveAs", {Variant(utf16(path))}), 1004);
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
  EXPECT_EQ(get(range(u"A1"), u"NumberFormat").string(), code);
}

}  // namespace
}  // namespace lorvane::host::testing
