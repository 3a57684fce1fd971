// The parsed form of formulas: cell formulas, the formulas of defined names and Evaluate texts.
// References hold absolute sheet coordinates; the "$" flags only say how they are written and how
// they move when the formula is filled elsewhere.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/cell_address.h"
#include "lorvane/string.h"

namespace lorvane::host {

// Sheets are identified by a number that stays with the sheet through renames.
inline constexpr int32_t kNoSheet = 0;        // written without a sheet: the formula's own sheet
inline constexpr int32_t kDeletedSheet = -1;  // the sheet was deleted: #REF!
// A name qualified with its own workbook ("Book1!total"): the workbook-level name, never a sheet's.
inline constexpr int32_t kBookScope = -2;

enum class RefShape : uint8_t { Cell, Area, Rows, Cols };

struct RefData {
  int32_t sheet = kNoSheet;
  Rect rect;
  bool abs_r1 = false, abs_c1 = false, abs_r2 = false, abs_c2 = false;
  RefShape shape = RefShape::Cell;
  bool deleted = false;  // its cells were deleted: the reference reads #REF!
};

enum class NodeKind : uint8_t { Number, Text, Boolean, Error, Ref, Name, Unary, Binary, Function, Missing };

enum class Op : uint8_t {
  None,
  Add,
  Sub,
  Mul,
  Div,
  Pow,
  Concat,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  Range,      // ":"
  Intersect,  // " "
  Union,      // ","
  Neg,
  Plus,
  Percent,
};

struct Node;
using NodePtr = std::unique_ptr<Node>;

struct Node {
  NodeKind kind = NodeKind::Number;
  Op op = Op::None;
  double number = 0;
  bool boolean = false;
  int32_t error = 0;              // CVErr code (2023 = #REF!)
  String text;                    // text constant, name text or function name (upper case); a
                                  // number's digits as written, when parsed from a text
  int32_t name_sheet = kNoSheet;  // sheet that qualifies a name ("Sheet1!Total")
  RefData ref;
  std::vector<NodePtr> args;
  bool parenthesized = false;  // written inside (), kept so the text reads back as entered
  uint16_t height = 1;         // levels of the tree below and including this node

  NodePtr clone() const;
};

// The CVErr codes of the application's error values.
inline constexpr int32_t kErrNull = 2000;
inline constexpr int32_t kErrDiv0 = 2007;
inline constexpr int32_t kErrValue = 2015;
inline constexpr int32_t kErrRef = 2023;
inline constexpr int32_t kErrName = 2029;
inline constexpr int32_t kErrNum = 2036;
inline constexpr int32_t kErrNA = 2042;

// "#REF!" for 2023 and so on; empty for other codes.
StringView error_literal(int32_t code);
// The code of an error literal (case-insensitive), 0 when it is none.
int32_t error_code_of(StringView literal);

}  // namespace lorvane::host
