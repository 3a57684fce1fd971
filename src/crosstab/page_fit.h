// Printing a table a little wider than the page. Left to itself a spreadsheet prints the columns that do
// not fit on further pages; for a table that overflows by a few columns, or only by its right border,
// that is a page holding next to nothing. Such a table is scaled to one page wide instead (as many pages
// tall as it needs); a table much wider than the page keeps its size, since shrinking it would make it
// unreadable.
#pragma once

#include "lorvane/variant.h"

namespace lorvane::crosstab {

// The widest table, as a share of the printable width, that is scaled to one page wide.
inline constexpr double kFitToPageShare = 1.25;

// Sets the page setup of `sheet` to print its used range one page wide when that range is wider than the
// printable width of a Letter page (in the sheet's orientation, less its margins) by at most
// kFitToPageShare. Returns whether it did.
bool fit_slightly_wider_table(const Variant& sheet);

}  // namespace lorvane::crosstab
