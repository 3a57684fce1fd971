// What a cell can hold and show: numbers outside the date range under date formats, numbers the
// application cannot hold (infinities, NaN), texts longer than a cell holds, and how such cells and
// texts with control characters reach the saved file.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "host_fixture.h"
#include "lorvane/factory.h"

namespace lorvane::host::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kErrNum = 2036;

std::string temp_path(const char* name) {
  return "/tmp/lorvane_cell_limits_" + std::to_string(::getpid()) + "_" + name;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One part of a saved .xlsx, read with the system's Python (zipfile), or "" when it cannot be read.
std::string xlsx_part(const std::string& path, const std::string& part) {
  const std::string out = path + ".part";
  const std::string cmd =
      "/usr/bin/python3 -c \"import sys, zipfile; "
      "open(sys.argv[3], 'wb').write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))\" " +
      path + " " + part + " " + out;
  if (std::system(cmd.c_str()) != 0) return {};
  std::string text = read_file(out);
  std::remove(out.c_str());
  return text;
}

// The shared strings of a saved file, decoded as a reader of the format decodes them: XML entities, then
// each "_xHHHH_" as the UTF-16 unit HHHH.
std::vector<String> shared_strings(const std::string& path) {
  std::string xml = xlsx_part(path, "xl/sharedStrings.xml");
  std::vector<String> out;
  size_t at = 0;
  while ((at = xml.find("<t", at)) != std::string::npos) {
    size_t open_end = xml.find('>', at);
    size_t close = xml.find("</t>", open_end);
    if (open_end == std::string::npos || close == std::string::npos) break;
    std::string raw = xml.substr(open_end + 1, close - open_end - 1);
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
      static const std::pair<const char*, char> kEntities[] = {
          {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
      bool done = false;
      for (auto [e, c] : kEntities)
        if (raw.compare(i, std::strlen(e), e) == 0) {
          text += c;
          i += std::strlen(e) - 1;
          done = true;
          break;
        }
      if (!done) text += raw[i];
    }
    String u = utf16(text), decoded;
    for (size_t i = 0; i < u.size(); ++i) {
      if (u[i] == u'_' && i + 6 < u.size() && u[i + 1] == u'x' && u[i + 6] == u'_') {
        std::string hex = utf8(u.substr(i + 2, 4));
        char* end = nullptr;
        long unit = std::strtol(hex.c_str(), &end, 16);
        if (end == hex.c_str() + 4) {
          decoded += static_cast<char16_t>(unit);
          i += 6;
          continue;
        }
      }
      decoded += u[i];
    }
    out.push_back(decoded);
    at = close;
  }
  return out;
}

using CellLimits = HostTest;

// ---- Numbers under date formats and number formats

TEST_F(CellLimits, ANumberOutsideTheDateRangeShowsHashesAndStaysANumber) {
  struct Case {
    double value;
    const char16_t* format;
    const char16_t* text;
    bool date_value = false;  // Value gives a Date (inside the runtime's date range)
  };
  const Case cases[] = {
      {1e308, u"m/d/yyyy", u"#####"},
      {-1e308, u"m/d/yyyy", u"#####"},
      {1e308, u"h:mm:ss", u"#####"},
      {2958466, u"yyyy-mm-dd", u"#####"},                     // the day after 12/31/9999
      {2958465.999999999, u"m/d/yyyy h:mm", u"#####", true},  // its minute is in year 10000
      {-1e6, u"d mmm yyyy", u"#####"},                        // before year 100
      {2958465, u"yyyy-mm-dd", u"9999-12-31", true},
      {45000.5, u"m/d/yyyy h:mm", u"3/15/2023 12:00", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.format) + " " + std::to_string(c.value));
    Variant cell = range(u"B2");
    put(cell, u"NumberFormat", Variant(String(c.format)));
    put(cell, u"Value", Variant(c.value));
    EXPECT_EQ(get(cell, u"Text").string(), c.text);
    Variant v = get(cell, u"Value");
    if (!c.date_value) {
      ASSERT_TRUE(v.is(VarType::Double)) << int(v.type());
      EXPECT_EQ(v.double_value(), c.value);
    } else {
      EXPECT_TRUE(v.is(VarType::Date));
    }
    // Sizing reads the same text.
    call(get(cell, u"EntireColumn"), u"AutoFit");
  }
}

TEST_F(CellLimits, TypedEntryOfAHugeNumberIntoADateCell) {
  Variant cell = range(u"C3");
  put(cell, u"NumberFormat", Variant(u"m/d/yyyy"));
  put(cell, u"Value", Variant(u"1e308"));
  EXPECT_EQ(get(cell, u"Text").string(), u"#####");
  EXPECT_EQ(get(cell, u"Value").double_value(), 1e308);
  EXPECT_EQ(get(cell, u"Value2").double_value(), 1e308);
}

TEST_F(CellLimits, NumberFormatsOfHugeNumbersAndManyDecimals) {
  Variant cell = range(u"A1");
  auto text = [&](double v, const String& format) {
    put(cell, u"NumberFormat", Variant(format));
    put(cell, u"Value", Variant(v));
    return utf8(get(cell, u"Text").string());
  };
  // Fifteen significant digits and then zeros, however many places the format asks for.
  std::string many = text(1e308, u"0." + String(100, u'0'));
  EXPECT_EQ(many.size(), 309u + 1 + 100);
  EXPECT_EQ(many.substr(0, 17), "10000000000000000");
  EXPECT_EQ(many.substr(309), "." + std::string(100, '0'));
  std::string scaled_beyond = text(1e200, u"0." + String(200, u'0'));
  // 1e200 is 99999...6973312221... in binary; to 15 digits it is 1 and 200 zeros.
  EXPECT_EQ(scaled_beyond.size(), 201u + 1 + 200);
  EXPECT_EQ(scaled_beyond.substr(0, 16), "1000000000000000");
  EXPECT_EQ(scaled_beyond.substr(201), "." + std::string(200, '0'));
  std::string grouped = text(-1e308, u"#,##0");
  EXPECT_EQ(grouped.substr(0, 8), "-100,000");
  EXPECT_EQ(std::count(grouped.begin(), grouped.end(), ','), 102);
  EXPECT_EQ(text(1234567.125, u"#,##0.00"), "1,234,567.13");
  EXPECT_EQ(text(-0.004, u"0.00"), "0.00");  // rounds to zero: no sign
  EXPECT_EQ(text(-0.005, u"0.00"), "-0.01");
  EXPECT_EQ(text(1e308, u"0%"), "#####");  // grows beyond a double
  EXPECT_EQ(text(1e308, u"0.00E+00"), "1.00E+308");
}

// ---- Numbers a cell cannot hold

TEST_F(CellLimits, InfinitiesAndNaNAreHeldAsNumError) {
  const double values[] = {kInf, -kInf, std::nan("")};
  for (double v : values) {
    SCOPED_TRACE(v);
    set(u"A1", Variant(v));
    Variant got = value(u"A1");
    ASSERT_TRUE(got.is_error());
    EXPECT_EQ(got.error().scode, kErrNum);
    EXPECT_EQ(get(range(u"A1"), u"Text").string(), u"#NUM!");
    // Through a block put, a single and under a number format alike.
    Array a = Array::matrix(VarType::Variant, 1, 1, 1, 3);
    a.mutable_data()[0] = Variant(1.0);
    a.mutable_data()[1] = Variant(v);
    a.mutable_data()[2] = Variant(static_cast<float>(v));
    put(range(u"B2:D2"), u"NumberFormat", Variant(u"0.00"));
    put(range(u"B2:D2"), u"Value", Variant(std::move(a)));
    EXPECT_EQ(get(range(u"B2"), u"Text").string(), u"1.00");
    EXPECT_EQ(get(range(u"C2"), u"Text").string(), u"#NUM!");
    EXPECT_EQ(get(range(u"D2"), u"Text").string(), u"#NUM!");
    EXPECT_EQ(get(range(u"D2"), u"Value").error().scode, kErrNum);
    // A formula over it gives the error on.
    set(u"E2", Variant(u"=C2+1"));
    EXPECT_EQ(value(u"E2").error().scode, kErrNum);
  }
}

TEST_F(CellLimits, ANegativeZeroIsHeldAsZero) {
  // Typed, put as a number, put in a block and computed by a formula: the cell holds zero, and its text
  // under any format has no sign.
  set(u"A1", Variant(-0.0));
  set(u"A2", Variant(u"-0"));
  Array a = Array::matrix(VarType::Variant, 1, 1, 1, 1);
  a.mutable_data()[0] = Variant(-0.0);
  put(range(u"A3"), u"Value", Variant(std::move(a)));
  set(u"A4", Variant(u"=-A1"));
  set(u"A5", Variant(u"=0*-1"));
  for (const char16_t* address : {u"A1", u"A2", u"A3", u"A4", u"A5"}) {
    SCOPED_TRACE(utf8(address));
    const Variant got = value(address);
    ASSERT_TRUE(got.is(VarType::Double));
    EXPECT_EQ(got.double_value(), 0);
    EXPECT_FALSE(std::signbit(got.double_value()));
    put(range(address), u"NumberFormat", Variant(u"0.00E+00"));
    EXPECT_EQ(get(range(address), u"Text").string(), u"0.00E+00");
  }
}

TEST_F(CellLimits, ASeriesThatOutgrowsADoubleEndsInNumError) {
  set(u"A1", Variant(1e308));
  set(u"A2", Variant(1.7e308));
  call(range(u"A1:A2"), u"AutoFill", {range(u"A1:A4")});
  EXPECT_EQ(value(u"A2").double_value(), 1.7e308);
  EXPECT_EQ(value(u"A3").error().scode, kErrNum);
  EXPECT_EQ(get(range(u"A4"), u"Text").string(), u"#NUM!");
}

TEST_F(CellLimits, SavedFileHoldsNumErrorForInfinities) {
  const std::string path = temp_path("inf.xlsx");
  set(u"A1", Variant(kInf));
  set(u"A2", Variant(std::nan("")));
  set(u"A3", Variant(2.5));
  call(book, u"SaveAs", {Variant(utf16(path))});
  std::string sheet_xml = xlsx_part(path, "xl/worksheets/sheet1.xml");
  ASSERT_FALSE(sheet_xml.empty());
  EXPECT_EQ(sheet_xml.find("INF"), std::string::npos) << sheet_xml;
  EXPECT_EQ(sheet_xml.find("NAN"), std::string::npos) << sheet_xml;
  EXPECT_EQ(sheet_xml.find("inf"), std::string::npos) << sheet_xml;
  // Error cells, not formulas that give the error.
  EXPECT_NE(sheet_xml.find("<c r=\"A1\" s=\"1\" t=\"e\"><v>#NUM!</v></c>"), std::string::npos) << sheet_xml;
  EXPECT_NE(sheet_xml.find("<c r=\"A2\" s=\"1\" t=\"e\"><v>#NUM!</v></c>"), std::string::npos) << sheet_xml;
  EXPECT_NE(sheet_xml.find("<c r=\"A3\" s=\"1\"><v>2.5</v></c>"), std::string::npos) << sheet_xml;
  std::remove(path.c_str());
}

// ---- Texts

TEST_F(CellLimits, ATextLongerThanACellHoldsIsRefusedWhereItEnters) {
  const String longest(32767, u'x'), too_long(32768, u'y');
  set(u"A1", Variant(u"kept"));
  // Every way a text enters a cell refuses it and leaves the cell as it was.
  EXPECT_AUTOMATION_ERROR(set(u"A1", Variant(too_long)), 1004);
  EXPECT_AUTOMATION_ERROR(put(range(u"A1"), u"Value2", Variant(too_long)), 1004);
  EXPECT_AUTOMATION_ERROR(put(range(u"A1"), u"Formula", Variant(too_long)), 1004);
  EXPECT_AUTOMATION_ERROR(put(range(u"A1"), u"FormulaR1C1", Variant(too_long)), 1004);
  EXPECT_AUTOMATION_ERROR(put(range(u"A1:B2"), u"Value", Variant(too_long)), 1004);
  put(range(u"A1"), u"NumberFormat", Variant(u"@"));
  EXPECT_AUTOMATION_ERROR(set(u"A1", Variant(too_long)), 1004);
  EXPECT_EQ(value(u"A1").string(), u"kept");
  EXPECT_TRUE(value(u"B2").is_empty());
  // The longest text fits, with or without the apostrophe that is not kept.
  set(u"C1", Variant(longest));
  EXPECT_EQ(value(u"C1").string().size(), 32767u);
  set(u"C2", Variant(u"'" + longest));
  EXPECT_EQ(value(u"C2").string().size(), 32767u);
}

TEST_F(CellLimits, ABlockWithOneTooLongTextChangesNothing) {
  for (const char16_t* member : {u"Value", u"Formula"}) {
    SCOPED_TRACE(utf8(member));
    set(u"A1", Variant(1));
    set(u"B1", Variant(2));
    Array a = Array::matrix(VarType::Variant, 1, 2, 1, 2);
    a.mutable_data()[0] = Variant(u"new");
    a.mutable_data()[1] = Variant(u"new");
    a.mutable_data()[3] = Variant(String(40000, u'z'));
    // Two areas: the second is refused before the first is written.
    EXPECT_AUTOMATION_ERROR(put(range(u"A1:B2,D1:E2"), member, Variant(a)), 1004);
    EXPECT_EQ(value(u"A1").double_value(), 1);
    EXPECT_EQ(value(u"B1").double_value(), 2);
    EXPECT_TRUE(value(u"B2").is_empty());
    EXPECT_TRUE(value(u"D1").is_empty());
  }
}

TEST_F(CellLimits, ControlCharactersAndEscapeLookalikesReadBackWhole) {
  const std::string path = temp_path("texts.xlsx");
  const String texts[] = {
      String(u"a") + u'\0' + u"b" + u'\0',     u"literal _x0041_ and _x00ZZ_ and _x",
      u"tab\tline\ncr\r\x01\x1f end",          u"_x005F_x0000_",
      u"\u0421\u0443\u043c\u043c\u0430 < & >",
  };
  for (size_t i = 0; i < std::size(texts); ++i) set(u"A" + utf16(std::to_string(i + 1)), Variant(texts[i]));
  EXPECT_EQ(value(u"A1").string().size(), 4u);  // the NUL is kept in the cell
  call(book, u"SaveAs", {Variant(utf16(path))});
  std::vector<String> saved = shared_strings(path);
  ASSERT_EQ(saved.size(), std::size(texts));
  for (size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(utf8(saved[i]), utf8(texts[i])) << i;
  std::remove(path.c_str());
}

TEST_F(CellLimits, FormulasAndTheirResultsWithControlCharactersKeepTheFileReadable) {
  const std::string path = temp_path("formulas.xlsx");
  set(u"A1", Variant(String(u"bell") + u'\x07' + u"cr\r"));
  set(u"B1", Variant(u"=A1"));
  put(range(u"C1"), u"Formula", Variant(String(u"=\"x") + u'\x01' + u"_x0041_\""));
  call(get(book, u"Names"), u"Add", {Variant(u"Odd"), Variant(String(u"=\"n") + u'\x02' + u"\"")});
  EXPECT_EQ(value(u"C1").string(), String(u"x") + u'\x01' + u"_x0041_");
  call(book, u"SaveAs", {Variant(utf16(path))});
  for (const char* part : {"xl/worksheets/sheet1.xml", "xl/workbook.xml"}) {
    std::string xml = xlsx_part(path, part);
    ASSERT_FALSE(xml.empty()) << part;
    // XML cannot carry these characters at all: a raw one makes the whole file unreadable.
    EXPECT_EQ(xml.find_first_of(std::string("\x01\x02\x07\r", 4)), std::string::npos) << part;
  }
  std::string sheet_xml = xlsx_part(path, "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet_xml.find("<f>\"x_x0001__x005F_x0041_\"</f>"), std::string::npos) << sheet_xml;
  EXPECT_NE(sheet_xml.find("<v>bell_x0007_cr_x000D_</v>"), std::string::npos) << sheet_xml;
  EXPECT_NE(xlsx_part(path, "xl/workbook.xml").find("\"n_x0002_\""), std::string::npos);
  std::remove(path.c_str());
}

TEST_F(CellLimits, ATextWhoseEscapedFormIsTooLongFailsTheSaveNamingTheCell) {
  const std::string path = temp_path("escaped.xlsx");
  String text(32000, u'a');
  for (size_t i = 0; i < text.size(); i += 20) text[i] = u'\0';  // each NUL takes 7 characters in the file
  put(get(book, u"Worksheets", {1}), u"Name", Variant(u"My Data"));
  set(u"C7", Variant(text));
  std::ofstream(path) << "before";
  try {
    call(book, u"SaveAs", {Variant(utf16(path))});
    ADD_FAILURE() << "the save left a cell out";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), 1004);
    EXPECT_NE(e.description().find(u"'My Data'!C7"), String::npos) << utf8(e.description());
    EXPECT_NE(e.description().find(utf16(path)), String::npos) << utf8(e.description());
  }
  EXPECT_EQ(read_file(path), "before");
  EXPECT_FALSE(get(book, u"Saved").boolean());
  std::remove(path.c_str());
}

// ---- Saving over a read-only file

TEST_F(CellLimits, SavingOverAReadOnlyFileIsRefusedAndTheFileStays) {
  const std::string path = temp_path("readonly.xlsx");
  std::ofstream(path) << "original";
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  set(u"A1", Variant(1));
  // The mode bits decide, also for a superuser whom they would not stop.
  EXPECT_AUTOMATION_ERROR_TEXT(call(book, u"SaveAs", {Variant(utf16(path))}), 1004,
                               u"Cannot access read-only document '" + utf16(path) + u"'.");
  EXPECT_EQ(read_file(path), "original");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_EQ(get(book, u"Name").string(), u"Book1");
  // Once writable again, the save goes through.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  call(book, u"SaveAs", {Variant(utf16(path))});
  EXPECT_NE(read_file(path), "original");
  std::remove(path.c_str());
}

// ---- A report holding such values renders

TEST_F(CellLimits, AReportWithInfiniteValuesAndHugeDatesRenders) {
  Variant report(create_object(u"lorvane_1_1.md_report").get());
  auto coords = [](const char16_t* a, const char16_t* b) {
    return Variant(Array::of({Variant(a), Variant(b)}, 1));
  };
  call(report, u"SetValue", {coords(u"r1", u"inf"), byval(Variant(kInf))});
  call(report, u"SetValue", {coords(u"r1", u"nan"), byval(Variant(std::nan("")))});
  call(report, u"SetValue", {coords(u"r2", u"inf"), byval(Variant(-kInf))});
  call(report, u"SetValue", {coords(u"r2", u"nan"), byval(Variant(1e308))});
  Variant p = coords(u"r2", u"nan");
  call(report, u"SetFormat", {p, Variant(u"number_format=\"m/d/yyyy\"")});
  call(report, u"Visualize", {sheet});
  // The value block starts at row 3, column 2: r1 and r2 down, inf and nan across.
  auto text_at = [&](int32_t r, int32_t c) { return get(cell(r, c), u"Text").string(); };
  EXPECT_EQ(text_at(3, 2), u"#NUM!");
  EXPECT_EQ(text_at(3, 3), u"#NUM!");
  EXPECT_EQ(text_at(4, 2), u"#NUM!");
  EXPECT_EQ(text_at(4, 3), u"#####");
  EXPECT_EQ(get(cell(4, 3), u"Value").double_value(), 1e308);
  EXPECT_EQ(get(cell(3, 2), u"Value").error().scode, kErrNum);
}

}  // namespace
}  // namespace lorvane::host::testing
