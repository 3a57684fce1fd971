// The cell form of a value: what the library writes into a cell so that the host stores exactly what the
// value shows (texts that look like numbers, dates or formulas stay texts; objects and arrays become a
// readable marker).
#pragma once

#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::ranges {

// Replaces x by its cell form, or leaves it unchanged when it is already one.
void worksheet_preformat(Variant& x);

// The cell form of x into `out`, straight from x (no copy of x first); false, with `out` untouched, when x
// is already its own cell form.
bool cell_form_of(const Variant& x, Variant& out);

// True when a text must be stored with an apostrophe in front so that the host keeps it as text.
bool text_needs_prefix(StringView text);

// True for the 32 characters that make a text start like something the host would interpret.
bool is_leading_special(char16_t c);

// "yyyy-mm-dd", or "yyyy-mm-dd hh:mm:ss" when the serial has a time part. Raises Overflow (6) for a serial
// outside the runtime's date range.
String date_cell_text(double serial);

}  // namespace lorvane::ranges
