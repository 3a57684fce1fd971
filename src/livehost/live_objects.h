// The application's automation objects over a running office. Each is a lorvane::Object with the
// application's type name and member names, so that the tools call them as they call the in-memory host.
#pragma once

#include <com/sun/star/beans/XPropertySet.hpp>
#include <vector>

#include "livehost/live_state.h"
#include "lorvane/dispatch.h"
#include "lorvane/object.h"

namespace lorvane::livehost {

ObjectRef application_object(const AppPtr& app);
ObjectRef workbook_object(const AppPtr& app, const BookPtr& book);
ObjectRef worksheet_object(const AppPtr& app, const SheetPtr& sheet);
ObjectRef workbooks_object(const AppPtr& app);
ObjectRef sheets_object(const AppPtr& app, const BookPtr& book);
ObjectRef names_object(const AppPtr& app, const BookPtr& book);
ObjectRef window_object(const AppPtr& app, const BookPtr& book);
ObjectRef page_setup_object(const AppPtr& app, const SheetPtr& sheet);
ObjectRef worksheet_function_object(const AppPtr& app);

class Range final : public Object {
 public:
  enum class Lines : uint8_t { Cells, Rows, Columns };
  Range(AppPtr app, SheetPtr sheet, std::vector<CellRect> areas, Lines lines = Lines::Cells);
  ~Range() override;
  String type_name() const override { return u"Range"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

  // The current areas; raises "Object required" (424) once the range's cells were deleted or its sheet
  // is gone.
  const std::vector<CellRect>& areas() const;
  const CellRect& first() const { return areas().front(); }
  const SheetPtr& sheet() const noexcept { return sheet_; }
  const AppPtr& app() const noexcept { return app_; }
  Lines lines() const noexcept { return lines_; }

  // The office's object to set properties on: the cell range of the one area, or a cell-range container
  // holding every area.
  Reference<css::beans::XPropertySet> properties() const;
  // Every area as the office's cell range.
  std::vector<Reference<css::table::XCellRange>> uno_areas() const;

  // Moves the areas as the office moved their cells: `rows` (else columns) from `first` on, `count` of
  // them inserted (positive) or deleted (negative), within the band [band1, band2] of the other axis.
  void displace(bool rows, int32_t first, int32_t count, int32_t band1, int32_t band2);

 private:
  AppPtr app_;
  SheetPtr sheet_;
  std::vector<CellRect> areas_;
  Lines lines_;
  bool dead_ = false;
  mutable Reference<css::beans::XPropertySet> props_;
};

Ref<Range> make_range(const AppPtr& app, const SheetPtr& sheet, std::vector<CellRect> areas,
                      Range::Lines lines = Range::Lines::Cells);
// Cells(r, c), Cells(i), Rows(i), Columns(i) of a range as the application counts them.
Variant range_item(Range& self, const Variant& row, const Variant& col);
// The live Range behind a variant, or nullptr when it holds something else.
Range* range_of(const Variant& v);
// The range a Worksheet.Range argument stands for: a live Range of this sheet, or an address text or a
// name; raises 1004 (Method 'Range' of object '_Worksheet' failed) otherwise.
std::vector<CellRect> range_argument(const AppPtr& app, const SheetPtr& sheet, const Variant& v);
// A sheet-level name of the sheet, then a workbook-level one; nullopt when neither exists.
std::optional<std::vector<CellRect>> resolve_name(const AppPtr& app, const SheetPtr& sheet, StringView name);

// Shared by the objects: a variant argument as the application converts it for a member.
double double_arg(const Variant& v);
int32_t long_arg(const Variant& v);
bool bool_arg(const Variant& v);
String text_arg(const Variant& v);

}  // namespace lorvane::livehost
