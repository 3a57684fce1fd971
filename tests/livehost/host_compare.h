// Cell-by-cell comparison of a sheet of the live host with a sheet of the in-memory host: values, texts,
// merges, number formats, fonts, fills, borders and column widths (within 10%).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lorvane/variant.h"

namespace lorvane::livehost::testing {

struct CompareScope {
  int32_t rows = 0;  // 0: the larger of the two used ranges
  int32_t cols = 0;
  bool formats = true;
  bool widths = true;
};

// Adds a failure for each cell (and column) where the two sheets differ, naming the cell and the member.
void expect_same_sheets(const Variant& live, const Variant& memory, CompareScope scope = {});

}  // namespace lorvane::livehost::testing
