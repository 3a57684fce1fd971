// What Save and SaveAs keep of the workbook part beyond what the writer library writes: hidden names and
// the workbook protection; and what Save over the original refuses to lose after Protect and Unprotect.
#include <cstdlib>

#include "host/host_fixture.h"
#include "host/xlsx/minimal_package.h"
#include "host/xlsx/workbook_part_patch.h"
#include "host/xlsx/xlsx_test_files.h"

namespace lorvane::host::testing {
namespace {

class SaveWorkbookPartTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    dir = tmp.path();
  }
  Variant workbooks() { return get(app, u"Workbooks"); }
  Variant open(const std::string& path) { return call(workbooks(), u"Open", {Variant(utf16(path))}); }
  static Variant name_of(const Variant& wb, const char16_t* n) {
    return call(get(wb, u"Names"), u"Item", {Variant(String(n))});
  }
  // The description of the 1004 that Save raises; empty when Save went ahead.
  static std::string save_refusal(const Variant& wb) {
    try {
      call(wb, u"Save");
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), 1004);
      return utf8(e.description());
    }
    return {};
  }
  TempDir tmp{kOpenTestPrefix};
  std::string dir;
};

TEST_F(SaveWorkbookPartTest, HiddenNamesStayHiddenAtBothLevels) {
  Variant names = get(book, u"Names");
  call(names, u"Add", {Variant(u"Shown"), Variant(u"=Sheet1!$A$1")});
  // The third argument of Add is Visible: false hides the name, and leaving it out, as for Shown,
  // gives a visible one.
  call(names, u"Add", {Variant(u"Secret"), Variant(u"=Sheet1!$A$2"), Variant(false)});
  call(names, u"Add", {Variant(u"Sheet1!Inner"), Variant(u"=Sheet1!$B$2"), Variant(false)});
  call(names, u"Add", {Variant(u"Sheet1!Open"), Variant(u"=Sheet1!$B$3")});
  // The first argument, Before, is left out and the second, After, is given, so the new sheet
  // becomes the second one, which is localSheetId 1 in the file.
  Variant second = call(get(book, u"Worksheets"), u"Add", {Variant::missing(), Variant(sheet)});
  // The ampersand and the quotes must be escaped in the XML, and the spaces force single quotes
  // around the sheet in references.
  put(second, u"Name", Variant(u"Zwei & \"drei\""));
  // The same name at another level and a name whose text needs escaping in the file.
  call(names, u"Add", {Variant(u"'Zwei & \"drei\"'!Inner"), Variant(u"=Sheet1!$C$2")});
  call(names, u"Add", {Variant(u"Größe"), Variant(u"=Sheet1!$C$3"), Variant(false)});
  const std::string path = dir + "/hidden.xlsx";
  call(book, u"SaveAs", {Variant(utf16(path))});
  call(book, u"Close");

  Variant wb = open(path);
  EXPECT_TRUE(get(name_of(wb, u"Shown"), u"Visible").boolean());
  EXPECT_FALSE(get(name_of(wb, u"Secret"), u"Visible").boolean());
  EXPECT_FALSE(get(name_of(wb, u"Sheet1!Inner"), u"Visible").boolean());
  EXPECT_TRUE(get(name_of(wb, u"Sheet1!Open"), u"Visible").boolean());
  // Inner is hidden on Sheet1 but visible here. A save that matched names by text alone, without
  // the sheet they belong to, would hide both.
  EXPECT_TRUE(get(name_of(wb, u"'Zwei & \"drei\"'!Inner"), u"Visible").boolean());
  EXPECT_FALSE(get(name_of(wb, u"Größe"), u"Visible").boolean());
  EXPECT_EQ(get(name_of(wb, u"Sheet1!Inner"), u"RefersTo").string(), u"=Sheet1!$B$2");
  // Save over it keeps them hidden too.
  call(wb, u"Save");
  call(wb, u"Close");
  // This pass reads what Save wrote over a file that already held hidden names, while the checks
  // above read what SaveAs wrote.
  Variant again = open(path);
  EXPECT_FALSE(get(name_of(again, u"Secret"), u"Visible").boolean());
  EXPECT_FALSE(get(name_of(again, u"Sheet1!Inner"), u"Visible").boolean());
  EXPECT_TRUE(get(name_of(again, u"Shown"), u"Visible").boolean());

  // Other readers take the file and see the same.
  if (python_has("openpyxl")) {
    const std::string cmd =
        "/usr/bin/python3 -c \"import openpyxl,sys; wb=openpyxl.load_workbook(sys.argv[1]); "
        "h={(d.name, d.localSheetId): bool(d.hidden) for d in wb.defined_names.definedName}; "
        "assert h[('Secret', None)] and h[('Inner', 0)] and h[('Gr\\u00f6\\u00dfe', None)], h; "
        "assert not h[('Shown', None)] and not h[('Open', 0)] and not h[('Inner', 1)], h\" " +
        path;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  if (std::system("command -v soffice > /dev/null 2>&1") == 0) {
    // HOME points into the test directory so that the user profile of soffice is created there.
    // The final test -s also demands a CSV that is not empty, so the exit status of the converter
    // alone does not decide.
    const std::string cmd = "cd " + dir + " && HOME=" + dir + " soffice --headless --convert-to csv " + path +
                            " > /dev/null 2>&1 && test -s " + dir + "/hidden.csv";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
}

// A very hidden sheet stays very hidden (the writer library knows only hidden), through SaveAs and Save.
TEST_F(SaveWorkbookPartTest, VeryHiddenSheetsStayVeryHidden) {
  Variant sheets = get(book, u"Worksheets");
  Variant hidden = call(sheets, u"Add", {Variant::missing(), Variant(sheet)});
  // Added after `hidden`, which was itself added after `sheet`, so the three sheets stand at
  // positions 1, 2 and 3 as the checks below expect.
  Variant very = call(sheets, u"Add", {Variant::missing(), Variant(hidden)});
  put(hidden, u"Name", Variant(u"Versteckt"));
  put(very, u"Name", Variant(u"Sehr \"versteckt\""));
  // The sheet that stays visible is made the active one before the other two are hidden.
  call(sheet, u"Activate");
  // Visible takes 0 for hidden and 2 for very hidden; a visible sheet answers -1.
  put(hidden, u"Visible", Variant(0));
  put(very, u"Visible", Variant(2));
  const std::string path = dir + "/very.xlsx";
  call(book, u"SaveAs", {Variant(utf16(path))});
  call(book, u"Close");
  // The first round reads the file SaveAs made and saves over it; the second reads the result of
  // that Save.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "after Save" : "after SaveAs");
    Variant wb = open(path);
    EXPECT_EQ(get(get(wb, u"Worksheets", {1}), u"Visible").long_value(), -1);
    EXPECT_EQ(get(get(wb, u"Worksheets", {2}), u"Visible").long_value(), 0);
    EXPECT_EQ(get(get(wb, u"Worksheets", {3}), u"Visible").long_value(), 2);
    if (round == 0) call(wb, u"Save");
    call(wb, u"Close");
  }
  if (python_has("openpyxl")) {
    const std::string cmd =
        "/usr/bin/python3 -c \"import openpyxl,sys; wb=openpyxl.load_workbook(sys.argv[1]); "
        "s=[w.sheet_state for w in wb.worksheets]; assert s == ['visible', 'hidden', 'veryHidden'], s\" " +
        path;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
}

// The workbook protection is written back, with the verifier the file had or the password Protect was
// given: Save over the original goes ahead and the protection asks the same password afterwards.
TEST_F(SaveWorkbookPartTest, WorkbookProtectionIsKeptBySave) {
  // One protection element as the file holds it, with the password that lifts it and one that
  // differs only in case. Null passwords mean the element carries no verifier.
  struct Case {
    const char* element;
    const char16_t* right;
    const char16_t* wrong;
  };
  // The cases cover a short legacy hash, a salted SHA-512 hash with a spin count, and a lock
  // without a password.
  const Case cases[] = {
      {R"(<workbookProtection workbookPassword="CBEB" lockStructure="1"/>)", u"test", u"Test"},
      {R"(<workbookProtection workbookAlgorithmName="SHA-512" workbookHashValue="GUMxEFEsO5atjqcI+RFsZIHeuBDexBhEhwungWTkLSoaX29McVL5weW25GxeCSFLmY6YHEUH6h3YS4GK4WXHgA==")"
       R"( workbookSaltValue="AAECAwQFBgcICQoLDA0ODw==" workbookSpinCount="1000" lockStructure="1" lockWindows="1"/>)",
       u"Книга", u"книга"},
      {R"(<workbookProtection lockStructure="1"/>)", nullptr, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    Parts parts = minimal_parts();
    parts["xl/workbook.xml"] =
        std::string(
            R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)") +
        c.element + R"(<sheets><sheet name="One" sheetId="1" r:id="rId1"/></sheets></workbook>)";
    const std::string path = dir + "/wbprot" + std::to_string(++n) + ".xlsx";
    ASSERT_TRUE(write_package(path, parts));
    Variant wb = open(path);
    // Taken from the opened workbook before saving, since only the second case sets lockWindows;
    // the reopened file must give the same answer.
    const bool windows = get(wb, u"ProtectWindows").boolean();
    EXPECT_EQ(save_refusal(wb), "");
    call(wb, u"Close");
    Variant again = open(path);
    EXPECT_TRUE(get(again, u"ProtectStructure").boolean());
    EXPECT_EQ(get(again, u"ProtectWindows").boolean(), windows);
    // A locked structure refuses new sheets, which shows that the protection is in force and not
    // merely reported.
    EXPECT_AUTOMATION_ERROR(call(get(again, u"Worksheets"), u"Add"), 1004);
    if (c.right) {
      // The wrong and the missing password are tried first, while the protection is still on; the
      // right one then lifts it.
      EXPECT_AUTOMATION_ERROR(call(again, u"Unprotect", {Variant(String(c.wrong))}), 1004);
      EXPECT_AUTOMATION_ERROR(call(again, u"Unprotect"), 1004);
      call(again, u"Unprotect", {Variant(String(c.right))});
    } else {
      call(again, u"Unprotect");
    }
    EXPECT_FALSE(get(again, u"ProtectStructure").boolean());
    // Unprotected and saved, the file holds no protection any more.
    call(again, u"Save");
    call(again, u"Close");
    // Opened a third time because the checks on `again` only show its state in memory, not what
    // Save wrote.
    Variant third = open(path);
    EXPECT_FALSE(get(third, u"ProtectStructure").boolean());
    call(third, u"Close");
  }
}

TEST_F(SaveWorkbookPartTest, ProtectAfterOpeningIsSaved) {
  const std::string path = dir + "/plain.xlsx";
  ASSERT_TRUE(write_package(path, minimal_parts()));
  Variant wb = open(path);
  // The arguments are the password, then Structure and Windows, so only the structure is locked.
  call(wb, u"Protect", {Variant(u"Neu"), Variant(true), Variant(false)});
  // The sheet gets a password of its own, so one Save has to keep two independent protections.
  call(get(wb, u"Worksheets", {1}), u"Protect", {Variant(u"Blatt")});
  EXPECT_EQ(save_refusal(wb), "");
  call(wb, u"Close");
  Variant again = open(path);
  EXPECT_TRUE(get(again, u"ProtectStructure").boolean());
  EXPECT_FALSE(get(again, u"ProtectWindows").boolean());
  // Differs from the given password only in case. Its refusal shows that a verifier for the
  // password was saved, not just the lock.
  EXPECT_AUTOMATION_ERROR(call(again, u"Unprotect", {Variant(u"neu")}), 1004);
  call(again, u"Unprotect", {Variant(u"Neu")});
  Variant s = get(again, u"Worksheets", {1});
  EXPECT_TRUE(get(s, u"ProtectContents").boolean());
  EXPECT_AUTOMATION_ERROR(call(s, u"Unprotect", {Variant(u"blatt")}), 1004);
  call(s, u"Unprotect", {Variant(u"Blatt")});
}

// A sheet protection whose password the file keeps only as an SHA-512 hash cannot be written back by the
// writer: Save over the original refuses while it is on; after Unprotect, or a new Protect with a password,
// Save goes ahead.
TEST_F(SaveWorkbookPartTest, Sha512SheetPasswordBlocksSaveUntilUnprotected) {
  Parts parts = minimal_parts();
  parts["xl/worksheets/sheet1.xml"] =
      R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/>)"
      R"(<sheetProtection algorithmName="SHA-512" hashValue="zuLbFRFmbIkIioEMOYUw6fAzBr594219YskCcJrqQSD++oQbr+S7mcdX8iYC2zaCdBpFc2WFJvh8mSOjGpBFJQ==")"
      R"( saltValue="AAECAwQFBgcICQoLDA0ODw==" spinCount="100000" sheet="1" objects="1" scenarios="1"/></worksheet>)";
  for (bool reprotect : {false, true}) {
    SCOPED_TRACE(reprotect ? "protected again" : "unprotected");
    // Each pass writes its own file, because the pass ends by saving over it.
    const std::string path = dir + (reprotect ? "/sha_again.xlsx" : "/sha_off.xlsx");
    ASSERT_TRUE(write_package(path, parts));
    // The bytes are kept to show that a refused Save leaves the original file untouched.
    const std::string before = slurp(path);
    Variant wb = open(path);
    const std::string refused = save_refusal(wb);
    EXPECT_NE(refused.find("the password of the sheet protection on sheet 'One'"), std::string::npos)
        << refused;
    EXPECT_EQ(slurp(path), before);
    Variant s = get(wb, u"Worksheets", {1});
    // This is the password behind the hash in the file; Unprotect accepts it although the hash
    // cannot be written back.
    call(s, u"Unprotect", {Variant(u"Modern1")});
    if (reprotect) call(s, u"Protect", {Variant(u"Zweites")});
    EXPECT_EQ(save_refusal(wb), "");
    call(wb, u"Close");
    Variant again = open(path);
    Variant s2 = get(again, u"Worksheets", {1});
    EXPECT_EQ(get(s2, u"ProtectContents").boolean(), reprotect);
    if (reprotect) {
      // The old password must fail now: the saved verifier belongs to the new Protect, not to the
      // hash the file came with.
      EXPECT_AUTOMATION_ERROR(call(s2, u"Unprotect", {Variant(u"Modern1")}), 1004);
      call(s2, u"Unprotect", {Variant(u"Zweites")});
    }
    call(again, u"Close");
  }
}

// The defined names the writer puts in the workbook part: in the order the writer library keeps (by name
// without case or "_xlnm.", then by sheet name, workbook names first), merged with those the library
// wrote (print titles), their texts escaped.
TEST(WorkbookPartPatch, NamesGoInTheLibrarysOrder) {
  xlsx::WorkbookPatch p;
  p.names = {{"Zed", -1, "1", true},       {"abc", 0, "x!$A$1", false}, {"_xlnm.Print_Area", 0, "x!$B$1"},
             {"abc", 1, "\"<&>\"", false}, {"ABD", -1, "2", false},     {"abc", -1, "3", false},
             {"_a", -1, "4", false}};
  const std::string sheets = R"(<sheets><sheet name="My Sheet"/><sheet name="B"/></sheets>)";
  const std::string ordered =
      R"(<definedName name="_a">4</definedName><definedName name="abc">3</definedName>)"
      R"(<definedName name="abc" localSheetId="1">"&lt;&amp;&gt;"</definedName>)"
      R"(<definedName name="abc" localSheetId="0">x!$A$1</definedName><definedName name="ABD">2</definedName>)"
      R"(<definedName name="_xlnm.Print_Area" localSheetId="0">x!$B$1</definedName>)";
  const std::string last = R"(<definedName name="Zed" hidden="1">1</definedName>)";
  const std::string titles =
      R"(<definedName name="_xlnm.Print_Titles" localSheetId="0">'My Sheet'!$1:$2</definedName>)";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<workbook>" + sheets + "<calcPr/></workbook>",
       "<workbook>" + sheets + "<definedNames>" + ordered + last + "</definedNames><calcPr/></workbook>"},
      {"<workbook>" + sheets + "<definedNames/><calcPr/></workbook>",
       "<workbook>" + sheets + "<definedNames>" + ordered + last + "</definedNames><calcPr/></workbook>"},
      {"<workbook>" + sheets + "<definedNames>" + titles + "</definedNames></workbook>",
       "<workbook>" + sheets + "<definedNames>" + ordered + titles + last + "</definedNames></workbook>"},
  };
  for (const auto& [xml, want] : cases) EXPECT_EQ(xlsx::patch_workbook_xml(xml, p), want) << xml;
  xlsx::WorkbookPatch one;
  one.names = {{"a", -1, "1", false}};
  EXPECT_EQ(
      xlsx::patch_workbook_xml("<workbook><sheets/></workbook>", one),
      R"(<workbook><sheets/><definedNames><definedName name="a">1</definedName></definedNames></workbook>)");
}

TEST_F(SaveWorkbookPartTest, NamesAndPrintTitlesShareTheNamesOfTheFile) {
  Variant names = get(book, u"Names");
  for (int i = 0; i < 50; ++i)
    call(
        names, u"Add",
        {Variant(u"nm_" + utf16(std::to_string(i))), Variant(u"=Sheet1!$A$" + utf16(std::to_string(i + 1)))});
  call(names, u"Add", {Variant(u"Sheet1!Print_Area"), Variant(u"=Sheet1!$A$1:$C$9")});
  put(get(sheet, u"PageSetup"), u"PrintTitleRows", Variant(u"$1:$2"));
  const std::string path = dir + "/titles.xlsx";
  call(book, u"SaveAs", {Variant(utf16(path))});
  call(book, u"Close");
  Variant wb = open(path);
  Variant s = get(wb, u"Worksheets", {1});
  EXPECT_EQ(get(get(s, u"PageSetup"), u"PrintTitleRows").string(), u"$1:$2");
  EXPECT_EQ(get(name_of(wb, u"NM_49"), u"RefersTo").string(), u"=Sheet1!$A$50");
  EXPECT_EQ(get(name_of(wb, u"Sheet1!Print_Area"), u"RefersTo").string(), u"=Sheet1!$A$1:$C$9");
  EXPECT_EQ(get(get(wb, u"Names"), u"Count").long_value(), 51);
  call(wb, u"Close");
}

// The edit of the part itself: attributes go inside the right tags, empty ones too, and a part that is
// not well-formed is refused rather than patched blindly.
TEST(WorkbookPartPatch, EditsOnlyTheMatchingTags) {
  xlsx::WorkbookPatch p;
  // Each entry is a name and the zero-based index of its sheet, with -1 for the whole workbook.
  // Print_Area is given without the _xlnm. prefix that the file writes.
  p.hidden_names = {{"A", -1}, {"B", 0}, {"C", 1}, {"Print_Area", 0}};
  const std::string xml =
      R"(<workbook><workbookPr/><bookViews/><sheets/><definedNames>)"
      R"(<definedName name="A">x!$A$1</definedName><definedName name="A" localSheetId="0">x!$A$1</definedName>)"
      R"(<definedName name="B" localSheetId="0">1</definedName><definedName name="C" localSheetId="1"/>)"
      R"(<definedName name="_xlnm.Print_Area" localSheetId="0">x!$A$1</definedName></definedNames></workbook>)";
  // Of the two names A only the one without localSheetId changes, as the entry asks for -1. In the
  // empty tag of C the attribute goes before the closing slash.
  EXPECT_EQ(
      xlsx::patch_workbook_xml(xml, p),
      R"(<workbook><workbookPr/><bookViews/><sheets/><definedNames>)"
      R"(<definedName name="A" hidden="1">x!$A$1</definedName><definedName name="A" localSheetId="0">x!$A$1</definedName>)"
      R"(<definedName name="B" localSheetId="0" hidden="1">1</definedName><definedName name="C" localSheetId="1" hidden="1"/>)"
      R"(<definedName name="_xlnm.Print_Area" localSheetId="0" hidden="1">x!$A$1</definedName></definedNames></workbook>)");
  xlsx::WorkbookPatch v;
  // Sheets are chosen by zero-based position: 1 is the sheet b, whose state is replaced in place
  // while the sheet a stays merely hidden.
  v.very_hidden_sheets = {1};
  EXPECT_EQ(
      xlsx::patch_workbook_xml(
          R"(<workbook><sheets><sheet name="a" state="hidden"/><sheet name="b" state="hidden" r:id="x"/></sheets></workbook>)",
          v),
      R"(<workbook><sheets><sheet name="a" state="hidden"/><sheet name="b" state="veryHidden" r:id="x"/></sheets></workbook>)");
  // Here the sheet at index 1 has no state attribute to turn into veryHidden, and the patch must
  // throw.
  EXPECT_THROW(
      xlsx::patch_workbook_xml(R"(<workbook><sheets><sheet/><sheet name="b"/></sheets></workbook>)", v),
      std::runtime_error);
  xlsx::WorkbookPatch q;
  q.lock_windows = true;
  q.verifier.present = q.verifier.legacy = true;
  q.verifier.legacy_hash = 0xCBEB;
  // The new element lands between workbookPr and bookViews, the order the schema prescribes. The
  // hash 0xCBEB is written as the hex digits CBEB, and lockStructure is absent because only
  // lock_windows was set.
  EXPECT_EQ(
      xlsx::patch_workbook_xml(R"(<workbook><workbookPr/><bookViews/></workbook>)", q),
      R"(<workbook><workbookPr/><workbookProtection workbookPassword="CBEB" lockWindows="1"/><bookViews/></workbook>)");
  // The definedName tag never ends, so there is no place to put an attribute.
  EXPECT_THROW(xlsx::patch_workbook_xml("<workbook><definedName", p), std::runtime_error);
}

}  // namespace
}  // namespace lorvane::host::testing
