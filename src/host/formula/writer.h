// Writes a formula tree back as text, in A1 or R1C1 notation.
#pragma once

#include <functional>

#include "host/formula/ast.h"

namespace lorvane::host {

struct FormatOptions {
  GridSize grid;
  bool r1c1 = false;
  int32_t origin_row = 1, origin_col = 1;
  // The name of a sheet number, written quoted where needed.
  std::function<String(int32_t)> sheet_name;
  // The sheet the formula belongs to: its own sheet-level names are written without the sheet.
  int32_t home_sheet = kNoSheet;
  // The workbook's name, quoted where needed, written before a workbook-level name that a sheet-level
  // name of the home sheet would hide; `hides` says whether the home sheet has a name of that text.
  String book_prefix;
  std::function<bool(StringView, int32_t)> hides;
  // For a saved file: numbers as they were written, else in the shortest text that reads back as the
  // same double (the formula bar's 15 digits would change them).
  bool exact_numbers = false;
};

// The formula text without the leading "=".
String format_formula(const Node& node, const FormatOptions& options);

// A number as the formula bar shows it: up to 15 significant digits, "E+" for large exponents.
String formula_number_text(double v);

}  // namespace lorvane::host
