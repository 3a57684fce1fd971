// The report's state as the 30 items of the copy and line protocols: built from the native structures
// (companion hash, node list and free-index list objects materialised on the way) and read back into
// them with every invariant checked, since a line or a copy source cannot be trusted.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "lorvane/variant.h"

namespace lorvane::report {

class md_report;

// Line item numbers, in line order.
enum LineItem : int {
  kItemCoordMap = 1,
  kItemCVSize,
  kItemXSize,
  kItemYSize,
  kItemArCVToKeyX,
  kItemArCVToKeyY,
  kItemArKeyXToCV,
  kItemArKeyYToCV,
  kItemHashKeyX,
  kItemHashKeyY,
  kItemHashFormats,
  kItemListKeyX,
  kItemListKeyY,
  kItemArKeyX,
  kItemArKeyY,
  kItemArNumToIndX,
  kItemArNumToIndY,
  kItemArIndToNumX,
  kItemArIndToNumY,
  kItemValueMatrix,
  kItemVMFreeIndX,
  kItemVMFreeIndY,
  kItemVMValueCountX,
  kItemVMValueCountY,
  kItemHeading,
  kItemCoordNamesX,
  kItemCoordNamesY,
  kItemRootToBegX,
  kItemRootToBegY,
  kItemErrorCodeBase,
  kLineItemCount = 30,
};

// The most matrix cells a line or a copy carries (4 GiB of cells); larger matrices are refused with
// the runtime's "Out of memory".
inline constexpr int64_t kMaxTransferCells = int64_t(1) << 28;

// The line item each parameter of xuget_data receives, in parameter order; 0 marks dest_zIsActual.
extern const int kUgetDataOrder[30];

// A state that breaks the report's invariants.
class InvalidReportState : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ReportItems {
  Variant item[kLineItemCount + 1];  // index = LineItem

  // From the report's native state.
  static void materialise(const md_report& r, ReportItems& out);
  // Into the report's native state; raises InvalidReportState (or the companion's error) and leaves the
  // report untouched when the items do not describe a consistent report.
  static void restore(md_report& r, const ReportItems& in);
};

}  // namespace lorvane::report
