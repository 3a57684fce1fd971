// Typed text as the application reads it under locale 1033: numbers (with "$", thousands separators,
// "%", parentheses for negatives), dates and times, TRUE/FALSE, error literals ("#N/A"), a leading
// apostrophe for literal text and "=" for formulas.
#pragma once

#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::host {

struct ParsedEntry {
  bool formula = false;
  String formula_text;  // with its "=", when formula
  Variant value;        // the constant otherwise (Empty for "")
  bool apostrophe = false;
  bool plain_text = false;   // the text stays as typed (value left empty: the caller keeps its own copy)
  StringView number_format;  // the format the entry gives a General cell, empty when none (a literal)
};

ParsedEntry parse_entry(StringView text);

// The most characters one cell holds.
inline constexpr size_t kMaxCellText = 32767;
// Refuses, with the application's 1004, a text a cell cannot hold once entered: longer than
// kMaxCellText characters (a leading apostrophe, not kept, is not counted). Formulas are not texts here.
void check_entered_text(StringView text);
// A number as a cell holds it: infinities and NaN cannot be held and are entered as #NUM!, and a negative
// zero is held as zero.
Variant cell_number(const Variant& number);

}  // namespace lorvane::host
