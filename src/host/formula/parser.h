// Reads formula text (without its leading "=") into a tree, in A1 or R1C1 notation.
#pragma once

#include <functional>

#include "host/formula/ast.h"
#include "host/formula/lexer.h"

namespace lorvane::host {

struct ParseOptions {
  GridSize grid;
  bool r1c1 = false;
  // The cell relative R1C1 references count from.
  int32_t origin_row = 1, origin_col = 1;
  // Top-level commas unite areas (range addresses, the formulas of names); in cell formulas they
  // only separate function arguments.
  bool comma_union = false;
  // The sheet number of a sheet name (case-insensitive); kNoSheet when there is no such sheet.
  std::function<int32_t(StringView)> find_sheet;
  // The workbook's own name, which may qualify a workbook-level name.
  String book_name;
};

// Raises FormulaSyntaxError for text the language cannot read.
NodePtr parse_formula(StringView text, const ParseOptions& options);

// The parts of an R1C1 reference identifier ("R[-1]C2", "R", "C[3]").
struct R1C1Parts {
  bool has_row = false, has_col = false;
  int32_t row = 0, col = 0;
  bool abs_row = false, abs_col = false;
};
std::optional<R1C1Parts> parse_r1c1_ident(StringView text, int32_t origin_row, int32_t origin_col,
                                          GridSize grid);

}  // namespace lorvane::host
