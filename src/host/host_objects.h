// The application's automation objects over the workbook state. Each is a lorvane::Object with the
// application's type name and member names; the C++ members carry the same names.
#pragma once

#include <memory>
#include <vector>

#include "host/workbook_model.h"
#include "lorvane/dispatch.h"
#include "lorvane/events.h"
#include "lorvane/object.h"

namespace lorvane::host {

using AppPtr = std::shared_ptr<AppModel>;
using BookPtr = std::shared_ptr<WorkbookModel>;
using SheetPtr = std::shared_ptr<SheetModel>;

class Range;

// Objects with identity: the same state gives the same object while someone holds it.
ObjectRef application_object(const AppPtr& app);
ObjectRef workbook_object(const AppPtr& app, const BookPtr& book);
ObjectRef worksheet_object(const AppPtr& app, const SheetPtr& sheet);
Ref<Range> make_range(const AppPtr& app, const SheetPtr& sheet, const std::vector<Rect>& areas);

BookPtr book_ptr(const AppPtr& app, const WorkbookModel* book);
SheetPtr sheet_ptr(const SheetModel* sheet);

// The Range behind a variant, or nullptr when it holds something else.
Range* range_of(const Variant& v);

class Application final : public Object, public EventRaiser {
 public:
  explicit Application(AppPtr app);
  ~Application() override;
  String type_name() const override { return u"Application"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;
  EventSource& events() override { return app_->events; }
  const AppPtr& model() const noexcept { return app_; }

  ObjectRef Workbooks();
  Variant ActiveWorkbook();
  Variant ActiveSheet();
  Variant ActiveWindow();
  Variant ActiveCell();
  Variant Selection();
  Variant Intersect(const std::vector<Variant>& ranges);
  Variant Union(const std::vector<Variant>& ranges);
  ObjectRef WorksheetFunction();
  Variant Evaluate(const Variant& name);
  void Calculate();

 private:
  AppPtr app_;
};

// A new application with the given grid size (1,048,576 x 16,384 by default).
Ref<Application> new_application(GridSize grid = kGridXlsx);

class Workbooks final : public Object {
 public:
  explicit Workbooks(AppPtr app) : app_(std::move(app)) {}
  String type_name() const override { return u"Workbooks"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;
  ObjectRef Add(const Variant& tmpl);
  ObjectRef Item(const Variant& index);
  int32_t Count() const;

 private:
  AppPtr app_;
};

class Workbook final : public Object {
 public:
  Workbook(AppPtr app, BookPtr book);
  ~Workbook() override;
  String type_name() const override { return u"Workbook"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;
  const BookPtr& model() const noexcept { return book_; }

  String Name() const { return book_->name; }
  ObjectRef Worksheets();
  ObjectRef Names();
  void Protect(const Variant& password, const Variant& structure, const Variant& windows);
  void Unprotect(const Variant& password);
  bool Saved() const { return book_->saved; }
  void SaveAs(const Variant& filename);
  void Activate();

 private:
  AppPtr app_;
  BookPtr book_;
};

class Sheets final : public Object {
 public:
  Sheets(AppPtr app, BookPtr book) : app_(std::move(app)), book_(std::move(book)) {}
  String type_name() const override { return u"Sheets"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;
  ObjectRef Item(const Variant& index);
  ObjectRef Add(const Variant& before, const Variant& after, const Variant& count);
  int32_t Count() const { return static_cast<int32_t>(book_->sheets.size()); }

 private:
  AppPtr app_;
  BookPtr book_;
};

class Worksheet final : public Object {
 public:
  Worksheet(AppPtr app, SheetPtr sheet);
  ~Worksheet() override;
  String type_name() const override { return u"Worksheet"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;
  const SheetPtr& model() const noexcept { return sheet_; }

  String Name() const { return sheet_->name; }
  void Name(const Variant& name);
  ObjectRef Parent();
  ObjectRef Cells();
  Variant Range(const Variant& cell1, const Variant& cell2);
  ObjectRef UsedRange();
  Variant Evaluate(const Variant& name);
  // `allow`: the Allow... arguments in their order (AllowFormattingCells first).
  void Protect(const Variant& password, const Variant& drawing, const Variant& contents,
               const Variant& scenarios, const Variant& ui_only, const std::vector<Variant>& allow = {});
  void Unprotect(const Variant& password);
  void Activate();

 private:
  AppPtr app_;
  SheetPtr sheet_;
};

class Range final : public Object {
 public:
  Range(AppPtr app, SheetPtr sheet, const std::vector<Rect>& areas);
  String type_name() const override { return u"Range"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

  // The current areas; raises "Object required" (424) once the range's cells were deleted.
  std::vector<Rect> areas() const;
  Rect first() const { return areas().front(); }
  // Raises 424 once the range's sheet is deleted or its workbook closed, or its cells were deleted.
  void check_live() const;
  SheetModel& sheet() const {
    check_alive(*sheet_);
    return *sheet_;
  }
  const SheetPtr& sheet_ptr() const noexcept { return sheet_; }
  const AppPtr& app() const noexcept { return app_; }
  GridSize grid() const { return app_->grid; }

  Variant Value() const;
  void Value(const Variant& v);
  Variant Value2() const;
  Variant Formula(bool r1c1) const;
  void Formula(const Variant& v, bool r1c1);
  String Address(const Variant& row_abs, const Variant& col_abs, const Variant& style,
                 const Variant& external, const Variant& relative_to) const;
  Ref<Range> Offset(const Variant& rows, const Variant& cols) const;
  Ref<Range> Resize(const Variant& rows, const Variant& cols) const;
  Ref<Range> Cells(const Variant& row, const Variant& col) const;
  Ref<Range> EntireRow() const;
  Ref<Range> EntireColumn() const;
  Ref<Range> Rows(const Variant& index) const;
  Ref<Range> Columns(const Variant& index) const;
  Variant Count() const;
  // Count without the Long limit: cells, or rows/columns for a Rows/Columns object (up to a whole sheet).
  int64_t CountLarge() const;
  int32_t Row() const { return first().r1; }
  int32_t Column() const { return first().c1; }
  Variant Name() const;
  void Name(const Variant& v);
  void Clear();
  void ClearContents();
  void ClearFormats();
  void Insert(const Variant& shift, const Variant& copy_origin = Variant::missing());
  void Delete(const Variant& shift);
  void Merge(const Variant& across);
  void UnMerge();
  void Select();
  void AutoFit();
  void AutoFill(const Variant& destination, const Variant& type);
  Variant ColumnWidth() const;
  void ColumnWidth(const Variant& v);
  Variant RowHeight() const;
  void RowHeight(const Variant& v);
  double Width() const;
  double Height() const;
  double Left() const;
  double Top() const;

  // Lines mode: the range came from Rows or Columns, so Count and indexing go by line.
  enum class Lines : uint8_t { Cells, Rows, Columns };
  void set_lines(Lines l) { lines_ = l; }
  Lines lines() const { return lines_; }

  // Reads a format over every cell: the common value, Null when cells differ.
  Variant read_format(const std::function<Variant(const Style&)>& get) const;
  Variant read_format_area(const Rect& r, const std::function<Variant(const Style&)>& get) const;
  // Changes a format on every cell (layered for whole rows, columns and the sheet).
  void write_format(const std::function<void(Style&)>& edit);
  void write_format_rect(const Rect& r, const std::function<void(Style&)>& edit);
  // Raises SheetChange for this range, or for the given areas of its sheet.
  void notify_change() const;
  void notify_change(const std::vector<Rect>& target) const;

 private:
  Variant read_format_rects(const std::vector<Rect>& rects,
                            const std::function<Variant(const Style&)>& get) const;
  AppPtr app_;
  SheetPtr sheet_;
  std::vector<std::shared_ptr<LiveArea>> areas_;
  Lines lines_ = Lines::Cells;
};

class Areas final : public Object {
 public:
  explicit Areas(Ref<Range> range) : range_(std::move(range)) {}
  String type_name() const override { return u"Areas"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

 private:
  Ref<Range> range_;
};

// Names of a workbook (all of them) or of one sheet (its own).
class Names final : public Object {
 public:
  // `sheet`: the sheet of a sheet's own names (its number is `sheet_scope`), else nullptr.
  Names(AppPtr app, BookPtr book, int32_t sheet_scope, SheetPtr sheet = nullptr)
      : app_(std::move(app)), book_(std::move(book)), scope_(sheet_scope), sheet_(std::move(sheet)) {}
  String type_name() const override { return u"Names"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;
  Variant Add(const Variant& name, const Variant& refers_to, const Variant& visible, const Variant& r1c1);
  ObjectRef Item(const Variant& index, const Variant& refers_to);
  int32_t Count() const;

 private:
  std::vector<NameDef*> listed() const;
  AppPtr app_;
  BookPtr book_;
  int32_t scope_;
  SheetPtr sheet_;
};

class Name final : public Object {
 public:
  Name(AppPtr app, BookPtr book, int32_t scope, String name);
  String type_name() const override { return u"Name"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;
  String NameText() const;
  String RefersTo(bool r1c1) const;
  void RefersTo(const Variant& v, bool r1c1);
  ObjectRef RefersToRange() const;
  void Delete();

 private:
  NameDef& def() const;
  AppPtr app_;
  BookPtr book_;
  int32_t scope_;
  String name_;
  SheetPtr sheet_;  // the sheet of a sheet-level name
};

class Font final : public Object {
 public:
  explicit Font(Ref<Range> r) : range_(std::move(r)) {}
  String type_name() const override { return u"Font"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

 private:
  Ref<Range> range_;
};

class Interior final : public Object {
 public:
  explicit Interior(Ref<Range> r) : range_(std::move(r)) {}
  String type_name() const override { return u"Interior"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

 private:
  Ref<Range> range_;
};

class Borders final : public Object {
 public:
  explicit Borders(Ref<Range> r) : range_(std::move(r)) {}
  String type_name() const override { return u"Borders"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

 private:
  Ref<Range> range_;
};

class Border final : public Object {
 public:
  // `index`: an XlBordersIndex (5..12), or 0 for every edge and inside line of the range.
  Border(Ref<Range> r, int32_t index) : range_(std::move(r)), index_(index) {}
  String type_name() const override { return u"Border"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;
  Variant get(int field) const;
  void set(int field, const Variant& v);

 private:
  Ref<Range> range_;
  int32_t index_;
};

// The window of one workbook (the active one when it was asked for).
class Window final : public Object {
 public:
  Window(AppPtr app, BookPtr book) : app_(std::move(app)), book_(std::move(book)) {}
  String type_name() const override { return u"Window"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

 private:
  SheetModel& active() const;
  AppPtr app_;
  BookPtr book_;
};

class PageSetup final : public Object {
 public:
  PageSetup(AppPtr app, SheetPtr sheet) : app_(std::move(app)), sheet_(std::move(sheet)) {}
  String type_name() const override { return u"PageSetup"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

 private:
  AppPtr app_;
  SheetPtr sheet_;
};

class WorksheetFunction final : public Object {
 public:
  explicit WorksheetFunction(AppPtr app) : app_(std::move(app)) {}
  String type_name() const override { return u"WorksheetFunction"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;
  double Match(const Variant& value, const Variant& array, const Variant& type);
  double CountA(const std::vector<Variant>& args);

 private:
  AppPtr app_;
};

// Argument helpers shared by the objects.
int32_t long_arg(const Variant& v);
double double_arg(const Variant& v);
bool bool_arg(const Variant& v);
String text_arg(const Variant& v);
// Reads an optional argument: the default when missing.
inline bool opt_bool(const Variant& v, bool def) {
  return v.is_missing() || v.is_empty() ? def : bool_arg(v);
}

}  // namespace lorvane::host
