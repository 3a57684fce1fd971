// References inside kept XML text, moved as cells move: range lists (sqref), single ranges (ref), and
// formulas (conditional-format and validation rules, chart series, sparklines, names), by the same
// displacement rule the host applies to its own formulas. Texts are UTF-8 as the parts hold them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/displacement.h"

namespace lorvane::host::xlsx {

// One "A1", "A1:B2", "A:C" or "3:5" reference of a range list or a ref attribute.
std::optional<Rect> parse_area(std::string_view text, GridSize grid);
std::string area_text(const Rect& r, GridSize grid);

// How references on the displaced sheet are recognised: by `sheet_name` when qualified; unqualified ones
// belong to it when `home` is true.
struct RefScope {
  std::string sheet_name;
  bool home = false;
};

// The formula with every reference into the displaced sheet moved; one whose cells were all deleted
// becomes #REF!. Texts in quotes, references into other workbooks and structured references stay.
std::string move_formula(std::string_view formula, const Displacement& d, const RefScope& scope);

// The formula with references qualified by `from` qualified by `to` instead (quoted when it needs).
// `to` empty: those references become #REF!, their sheet being gone.
std::string rename_in_formula(std::string_view formula, std::string_view from, std::string_view to);

// Whether the formula refers to the sheet by name.
bool formula_names_sheet(std::string_view formula, std::string_view sheet);

}  // namespace lorvane::host::xlsx
