#include "crosstab/page_fit.h"

#include "lorvane/dispatch.h"
#include "runtime/convert.h"

namespace lorvane::crosstab {

namespace {

// Letter paper in points: the page of locale 1033.
constexpr double kPaperWidth = 612, kPaperHeight = 792;
constexpr int32_t kLandscape = 2;

}  // namespace

bool fit_slightly_wider_table(const Variant& sheet) {
  Variant page = get(sheet, u"PageSetup");
  const bool landscape = runtime::to_long(get(page, u"Orientation")) == kLandscape;
  const double printable = (landscape ? kPaperHeight : kPaperWidth) -
                           runtime::to_double(get(page, u"LeftMargin")) -
                           runtime::to_double(get(page, u"RightMargin"));
  // The page starts at column A, whether or not the first columns hold anything.
  const Variant used = get(sheet, u"UsedRange");
  const double width = runtime::to_double(get(used, u"Left")) + runtime::to_double(get(used, u"Width"));
  if (!(printable > 0) || width <= printable || width > printable * kFitToPageShare) return false;
  put(page, u"Zoom", Variant(false));
  put(page, u"FitToPagesWide", Variant(int32_t{1}));
  put(page, u"FitToPagesTall", Variant(false));
  return true;
}

}  // namespace lorvane::crosstab
