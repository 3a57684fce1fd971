// Computes formula trees: references, names, constants, arithmetic, comparison, "&" and the worksheet
// functions of the registry (function_call.h). Errors are values (#REF!, #NAME?, ...), not throws.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "host/formula/ast.h"
#include "lorvane/variant.h"

namespace lorvane::host {

struct AreaRef {
  int32_t sheet = kNoSheet;
  Rect rect;
};

// A result: a value, or a reference (one or more areas).
struct EvalValue {
  Variant value;
  std::vector<AreaRef> areas;
  bool is_ref() const noexcept { return !areas.empty(); }
};

// What the evaluator asks of the workbook.
class EvalHost {
 public:
  virtual ~EvalHost() = default;
  virtual GridSize grid() const = 0;
  // The value a cell shows (a formula's result); Empty for a blank cell.
  virtual Variant cell_value(int32_t sheet, int32_t row, int32_t col) = 0;
  // Visits the non-blank cells of an area.
  virtual void for_each_value(const AreaRef& area, const std::function<void(const Variant&)>& f) = 0;
  // The smallest rectangle inside the area that holds its non-blank cells; nullopt when all are blank.
  virtual std::optional<Rect> content_box(const AreaRef& area) = 0;
  // Evaluates a defined name seen from `home_sheet` (a sheet-level name first); false when unknown.
  // `row`, `col`: the cell that uses the name, which its relative references follow.
  virtual bool eval_name(StringView name, int32_t qualifier_sheet, int32_t home_sheet, int32_t row,
                         int32_t col, int depth, EvalValue& out) = 0;
};

struct EvalContext {
  EvalHost& host;
  int32_t home_sheet = kNoSheet;
  int32_t row = 1, col = 1;  // the cell the formula belongs to (ROW(), COLUMN(), implicit intersection)
  int depth = 0;
  // A name's relative references count from A1; used from another cell they move by this much
  // (wrapping around the grid, as the application does).
  int32_t shift_rows = 0, shift_cols = 0;
};

EvalValue evaluate(const Node& node, EvalContext& ctx);
// The single value of a result: a reference to one cell gives that cell's value, a larger one the
// cell in the formula's row or column (implicit intersection), else #VALUE!.
Variant scalar_of(const EvalValue& v, EvalContext& ctx);

// The text form of a value as "&" and the text functions read it.
String value_text(const Variant& v);
// A number as text: its 15 significant digits, in fixed notation from 1E-14 to below 1E+16, else
// scientific ("1.5E+20").
String number_as_text(double v);

}  // namespace lorvane::host
