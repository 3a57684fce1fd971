// Objects of a deleted sheet or a closed workbook: every use raises "Object required" (424), nothing is
// read from or written into the state they had.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "host_fixture.h"

namespace lorvane::host::testing {
namespace {

using Use = std::function<void(const Variant&)>;

// One way to use a worksheet. The label goes into SCOPED_TRACE, so a failure inside the loops
// names the use that did not raise; results are dropped, as only the error counts.
struct Case {
  const char* what;
  Use use;
};

// Uses of a worksheet and of the objects reached from it, as callers make them.
std::vector<Case> sheet_uses() {
  return {
      {"Worksheet.Name", [](const Variant& sh) { get(sh, u"Name"); }},
      {"Worksheet.Name put", [](const Variant& sh) { put(sh, u"Name", Variant(u"Other")); }},
      {"Worksheet.Parent", [](const Variant& sh) { get(sh, u"Parent"); }},
      {"Worksheet.Cells",
       [](const Variant& sh) {
         get(sh, u"Cells", {1, 1});
       }},
      {"Worksheet.Protect", [](const Variant& sh) { call(sh, u"Protect"); }},
      {"Worksheet.Names", [](const Variant& sh) { get(sh, u"Names"); }},
      {"Worksheet.Delete", [](const Variant& sh) { call(sh, u"Delete"); }},
  };
}

// Uses of objects taken from a sheet while it was alive.
struct Held {
  const char* what;
  // Has to run while the sheet is alive, since it reaches the object through the sheet. `use` then
  // gets that object, not the sheet, after the sheet or its book is gone.
  std::function<Variant(const Variant& sheet)> take;
  Use use;
};

std::vector<Held> held_objects() {
  // Captured by value in the entries that start from a range: the list outlives this function, so
  // a reference to the local would dangle.
  auto a1 = [](const Variant& sh) { return get(sh, u"Range", {Variant(u"A1:B2")}); };
  return {
      {"Range.Value", a1, [](const Variant& r) { get(r, u"Value"); }},
      {"Range.Value put", a1, [](const Variant& r) { put(r, u"Value", Variant(7)); }},
      {"Range.Text", a1, [](const Variant& r) { get(r, u"Text"); }},
      {"Range.Address", a1, [](const Variant& r) { get(r, u"Address"); }},
      {"Range.Worksheet", a1, [](const Variant& r) { get(r, u"Worksheet"); }},
      {"Range.Row", a1, [](const Variant& r) { get(r, u"Row"); }},
      {"Range.Areas", a1, [](const Variant& r) { get(r, u"Areas"); }},
      {"Font.Bold put", [a1](const Variant& sh) { return get(a1(sh), u"Font"); },
       [](const Variant& f) { put(f, u"Bold", true); }},
      {"Interior.ColorIndex", [a1](const Variant& sh) { return get(a1(sh), u"Interior"); },
       [](const Variant& i) { get(i, u"ColorIndex"); }},
      {"Borders.Count", [a1](const Variant& sh) { return get(a1(sh), u"Borders"); },
       [](const Variant& b) { get(b, u"Count"); }},
      {"Border.LineStyle put", [a1](const Variant& sh) { return get(get(a1(sh), u"Borders"), u"Item", {7}); },
       [](const Variant& b) { put(b, u"LineStyle", 1); }},
      {"Areas.Count", [a1](const Variant& sh) { return get(a1(sh), u"Areas"); },
       [](const Variant& a) { get(a, u"Count"); }},
      {"PageSetup.Orientation", [](const Variant& sh) { return get(sh, u"PageSetup"); },
       [](const Variant& p) { put(p, u"Orientation", 2); }},
      {"sheet Names.Count", [](const Variant& sh) { return get(sh, u"Names"); },
       [](const Variant& n) { get(n, u"Count"); }},
      {"sheet-level Name.RefersTo",
       [](const Variant& sh) {
         // The name is made and looked up while the sheet lives, so the later RefersTo read is
         // refused because of the sheet and not because the name is absent.
         call(get(sh, u"Names"), u"Add", {Variant(u"Own"), Variant(u"=$A$1")});
         return get(get(sh, u"Names"), u"Item", {Variant(u"Own")});
       },
       [](const Variant& n) { get(n, u"RefersTo"); }},
  };
}

class DeadObjects : public HostTest {
 protected:
  // A second sheet, filled, with its number format and a value the reads would find.
  Variant second_sheet() {
    // The loops call this once per case. Each case deletes its sheet again, which keeps the book
    // at the fixture's sheet plus one.
    Variant other = call(get(book, u"Worksheets"), u"Add");
    put(get(other, u"Range", {Variant(u"A1")}), u"Value", Variant(42));
    return other;
  }
};

TEST_F(DeadObjects, EveryUseOfADeletedSheetRaises424) {
  for (const Case& c : sheet_uses()) {
    SCOPED_TRACE(c.what);
    // A fresh sheet for each case, as one that is already deleted could not be deleted again.
    Variant other = second_sheet();
    call(other, u"Delete");
    EXPECT_AUTOMATION_ERROR(c.use(other), 424);
  }
  // The remaining sheet is untouched by the refused uses.
  EXPECT_EQ(get(get(book, u"Worksheets"), u"Count").long_value(), 1);
  // One case puts Other as the name of a deleted sheet; had that reached the live sheet, this
  // would read Other.
  EXPECT_EQ(get(sheet, u"Name").string(), u"Sheet1");
}

TEST_F(DeadObjects, ObjectsHeldFromADeletedSheetRaise424) {
  for (const Held& h : held_objects()) {
    SCOPED_TRACE(h.what);
    Variant other = second_sheet();
    Variant held = h.take(other);
    call(other, u"Delete");
    EXPECT_AUTOMATION_ERROR(h.use(held), 424);
  }
}

TEST_F(DeadObjects, ObjectsOfAClosedWorkbookRaise424AndTheOtherBookWorks) {
  for (const Case& c : sheet_uses()) {
    SCOPED_TRACE(c.what);
    // Each case opens and closes a book of its own; the count of 1 at the end covers both loops.
    Variant book2 = call(get(app, u"Workbooks"), u"Add");
    Variant sheet2 = get(book2, u"Worksheets", {1});
    call(book2, u"Close");
    EXPECT_AUTOMATION_ERROR(c.use(sheet2), 424);
  }
  for (const Held& h : held_objects()) {
    SCOPED_TRACE(h.what);
    Variant book2 = call(get(app, u"Workbooks"), u"Add");
    Variant held = h.take(get(book2, u"Worksheets", {1}));
    call(book2, u"Close");
    EXPECT_AUTOMATION_ERROR(h.use(held), 424);
  }
  set(u"A1", Variant(3));
  EXPECT_EQ(value(u"A1").double_value(), 3);
  EXPECT_EQ(get(get(app, u"Workbooks"), u"Count").long_value(), 1);
}

TEST_F(DeadObjects, AClosedWorkbookRaises424AndWritesNoFile) {
  Variant book2 = call(get(app, u"Workbooks"), u"Add");
  // The collections have to be taken before the close: asking book2 for them afterwards would
  // raise by itself and never test the collections.
  Variant sheets = get(book2, u"Worksheets");
  Variant names = get(book2, u"Names");
  call(book2, u"Close");
  // The process id keeps simultaneous runs apart, and the unlink removes a leftover from an
  // earlier process with the same id; without it the stat check could find an old file.
  const std::string path = "/tmp/lorvane_dead_book_" + std::to_string(::getpid()) + ".xlsx";
  ::unlink(path.c_str());
  EXPECT_AUTOMATION_ERROR(call(book2, u"SaveAs", {Variant(utf16(path))}), 424);
  struct stat st;
  // A non-zero result means stat failed, which is what a path without a file gives. Checking only
  // the error would miss a SaveAs that writes first and raises afterwards.
  EXPECT_NE(::stat(path.c_str(), &st), 0) << "a closed workbook wrote " << path;
  EXPECT_AUTOMATION_ERROR(get(book2, u"Name"), 424);
  EXPECT_AUTOMATION_ERROR(call(book2, u"Close"), 424);
  EXPECT_AUTOMATION_ERROR(get(sheets, u"Count"), 424);
  EXPECT_AUTOMATION_ERROR(call(sheets, u"Add"), 424);
  EXPECT_AUTOMATION_ERROR(get(names, u"Count"), 424);
}

TEST_F(DeadObjects, AWindowBelongsToItsWorkbook) {
  Variant book2 = call(get(app, u"Workbooks"), u"Add");
  // Adding a book makes it the active one, so this is book2's window; the next line checks that by
  // object identity before the test relies on it.
  Variant window = get(app, u"ActiveWindow");
  EXPECT_EQ(get(get(window, u"ActiveSheet"), u"Parent").object(), book2.object());
  call(book2, u"Close");
  EXPECT_AUTOMATION_ERROR(get(window, u"FreezePanes"), 424);
  EXPECT_AUTOMATION_ERROR(get(window, u"ActiveCell"), 424);
  // The application's window now shows the remaining workbook.
  EXPECT_EQ(get(get(get(app, u"ActiveWindow"), u"ActiveSheet"), u"Parent").object(), book.object());
}

TEST_F(DeadObjects, ARangeOfADeadSheetIsRefusedAsAnArgument) {
  Variant other = second_sheet();
  Variant held = get(other, u"Range", {Variant(u"A1")});
  call(other, u"Delete");
  // The sheet called here is alive and only the argument is dead, so the error has to come from
  // looking at the argument.
  EXPECT_AUTOMATION_ERROR(get(sheet, u"Range", {held}), 424);
  EXPECT_AUTOMATION_ERROR(call(app, u"Union", {held, range(u"A1")}), 424);
  EXPECT_AUTOMATION_ERROR(call(get(book, u"Names"), u"Add", {Variant(u"Gone"), held}), 424);
  EXPECT_AUTOMATION_ERROR(call(get(app, u"WorksheetFunction"), u"CountA", {held}), 424);
  EXPECT_EQ(get(get(book, u"Names"), u"Count").long_value(), 0);
}

}  // namespace
}  // namespace lorvane::host::testing
