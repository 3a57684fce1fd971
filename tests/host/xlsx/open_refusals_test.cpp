// Files that Workbooks.Open refuses with 1004 before they take what they ask for: structures over the
// memory budget, part names that differ only in case, defined names given twice.
#include <functional>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "host/xlsx/minimal_package.h"
#include "host/xlsx/xlsx_test_files.h"
#include "platform/scoped_env.h"

namespace lorvane::host::testing {
namespace {

const char* const kWorksheetOpen =
    R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";

std::string workbook_with_names(const std::string& names) {
  return R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         R"(<sheets><sheet name="One" sheetId="1" r:id="rId1"/></sheets><definedNames>)" +
         names + "</definedNames></workbook>";
}

class OpenRefusalsTest : public HostTest {
 protected:
  Variant workbooks() { return get(app, u"Workbooks"); }
  Variant open(const std::string& path) { return call(workbooks(), u"Open", {Variant(utf16(path))}); }
  int32_t count() { return get(workbooks(), u"Count").long_value(); }
  // The description of the error opening `path` raises; "" (and a failure) when it opens.
  std::string refusal(const std::string& path) {
    try {
      Variant wb = open(path);
      ADD_FAILURE() << path << " opened";
      call(wb, u"Close", {Variant(false)});
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), 1004);
      return utf8(e.description());
    }
    return {};
  }
  TempDir tmp{kOpenTestPrefix};
};

// Each file is small but asks for more of one structure than a budget of 1 MB gives: refused naming the
// structure and the setting, nothing added; with the budget raised the same file opens.
TEST_F(OpenRefusalsTest, StructuresOverTheMemoryBudgetAreRefusedNamingTheirCause) {
  struct Case {
    const char* cause;
    std::function<void(Parts&)> make;
  };
  const std::vector<Case> cases = {
      {"shared strings",
       [](Parts& p) {
         std::string sst = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
         for (int i = 0; i < 40000; ++i) sst += "<si><t/></si>";
         p["xl/sharedStrings.xml"] = sst + "</sst>";
       }},
      {"cells",
       [](Parts& p) {
         std::string rows;
         for (int r = 1; r <= 8000; ++r) rows += "<row r=\"" + std::to_string(r) + "\"><c><v>1</v></c></row>";
         p["xl/worksheets/sheet1.xml"] = sheet_xml(rows);
       }},
      {"merged areas",
       [](Parts& p) {
         std::string merges;
         for (int r = 1; r <= 40000; ++r)
           merges += "<mergeCell ref=\"A" + std::to_string(r) + ":B" + std::to_string(r) + "\"/>";
         p["xl/worksheets/sheet1.xml"] =
             std::string(kWorksheetOpen) + "<sheetData/><mergeCells>" + merges + "</mergeCells></worksheet>";
       }},
      {"selection areas",
       [](Parts& p) {
         std::string sqref;
         for (int r = 1; r <= 40000; ++r) sqref += (r > 1 ? " C" : "C") + std::to_string(r);
         p["xl/worksheets/sheet1.xml"] = std::string(kWorksheetOpen) +
                                         "<sheetViews><sheetView workbookViewId=\"0\"><selection sqref=\"" +
                                         sqref + "\"/></sheetView></sheetViews><sheetData/></worksheet>";
       }},
      {"cell formats",
       [](Parts& p) {
         std::string xfs;
         for (int i = 0; i < 3000; ++i) xfs += R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>)";
         p["xl/styles.xml"] =
             R"(<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
             R"(<fonts><font><sz val="10"/><name val="Arial"/></font></fonts><fills><fill/></fills><borders><border/></borders>)"
             R"(<cellXfs>)" +
             xfs + "</cellXfs></styleSheet>";
       }},
      {"defined names",
       [](Parts& p) {
         std::string names;
         for (int i = 0; i < 8000; ++i)
           names += "<definedName name=\"N" + std::to_string(i) + "\">One!$A$1</definedName>";
         p["xl/workbook.xml"] = workbook_with_names(names);
       }},
  };
  testing_env::ScopedEnv env;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    Parts parts = minimal_parts();
    c.make(parts);
    const std::string path = tmp.file("budget.xlsx");
    ASSERT_TRUE(write_package(path, parts));
    env.set("LORVANE_OPEN_MEMORY_MB", "1");
    const std::string why = refusal(path);
    EXPECT_NE(why.find("'budget.xlsx'"), std::string::npos) << why;
    EXPECT_NE(why.find(std::string("its ") + c.cause + " need more memory than the 1 MB"), std::string::npos)
        << why;
    EXPECT_NE(why.find("LORVANE_OPEN_MEMORY_MB"), std::string::npos) << why;
    EXPECT_EQ(count(), 1);
    env.set("LORVANE_OPEN_MEMORY_MB", "64");
    Variant wb = open(path);
    EXPECT_EQ(count(), 2);
    call(wb, u"Close", {Variant(false)});
  }
}

// A setting that is no positive whole number leaves the default budget, which the small file fits.
TEST_F(OpenRefusalsTest, AMalformedBudgetSettingKeepsTheDefault) {
  const std::string path = tmp.file("plain.xlsx");
  ASSERT_TRUE(write_package(path, minimal_parts()));
  testing_env::ScopedEnv env;
  for (const char* value : {"0", "-5", "12MB", "", "99999999999999999999"}) {
    SCOPED_TRACE(value);
    env.set("LORVANE_OPEN_MEMORY_MB", value);
    Variant wb = open(path);
    call(wb, u"Close", {Variant(false)});
  }
}

// Part names are compared without regard to case: a second part that differs only in case is refused as
// an exact duplicate would be, whichever of the two comes first.
TEST_F(OpenRefusalsTest, PartNamesDifferingOnlyInCaseAreRefused) {
  const std::vector<std::string> twins = {"XL/WORKSHEETS/SHEET1.XML", "xl/Worksheets/sheet1.xml",
                                          "XL/sharedStrings.xml", "[content_types].xml"};
  for (const std::string& twin : twins) {
    SCOPED_TRACE(twin);
    Parts parts = minimal_parts();
    const std::string original = twin == "XL/sharedStrings.xml"  ? "xl/sharedStrings.xml"
                                 : twin == "[content_types].xml" ? "[Content_Types].xml"
                                                                 : "xl/worksheets/sheet1.xml";
    parts[twin] = parts[original];
    const std::string path = tmp.file("twins.xlsx");
    ASSERT_TRUE(write_package(path, parts));
    const std::string why = refusal(path);
    EXPECT_NE(why.find("'twins.xlsx'"), std::string::npos) << why;
    EXPECT_EQ(count(), 1);
  }
}

// Defined names compare as the host compares names (case folded, Cyrillic too) within one scope; the
// same name in two scopes is two names.
TEST_F(OpenRefusalsTest, DefinedNamesGivenTwiceInOneScopeAreRefused) {
  struct Case {
    const char* label;
    std::string names;
    int32_t opens_with;  // names of the opened workbook; 0 when refused
  };
  const std::vector<Case> cases = {
      {"same case",
       R"(<definedName name="Item">One!$A$1</definedName><definedName name="Item">One!$A$2</definedName>)",
       0},
      {"ASCII case",
       R"(<definedName name="Item">One!$A$1</definedName><definedName name="ITEM">One!$A$2</definedName>)",
       0},
      {"Cyrillic case",
       R"(<definedName name="Имя">One!$A$1</definedName><definedName name="ИМЯ">One!$A$2</definedName>)", 0},
      {"both on the sheet",
       R"(<definedName name="Item" localSheetId="0">One!$A$1</definedName><definedName name="item" localSheetId="0">One!$A$2</definedName>)",
       0},
      {"workbook and sheet",
       R"(<definedName name="Item">One!$A$1</definedName><definedName name="Item" localSheetId="0">One!$A$2</definedName>)",
       2},
      {"different names",
       R"(<definedName name="Item1">One!$A$1</definedName><definedName name="Item2">One!$A$2</definedName>)",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Parts parts = minimal_parts();
    parts["xl/workbook.xml"] = workbook_with_names(c.names);
    const std::string path = tmp.file("names.xlsx");
    ASSERT_TRUE(write_package(path, parts));
    if (c.opens_with == 0) {
      refusal(path);
      EXPECT_EQ(count(), 1);
    } else {
      Variant wb = open(path);
      EXPECT_EQ(get(get(wb, u"Names"), u"Count").long_value(), c.opens_with);
      call(wb, u"Close", {Variant(false)});
    }
  }
}

}  // namespace
}  // namespace lorvane::host::testing
