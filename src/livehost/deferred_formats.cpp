#include "livehost/deferred_formats.h"

#include <algorithm>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/XSheetCellRangeContainer.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "livehost/call_counts.h"
#include "livehost/live_error.h"
#include "livehost/live_objects.h"
#include "livehost/uno_text.h"

namespace lorvane::livehost {

using css::uno::Any;
using css::uno::Sequence;
using css::uno::UNO_QUERY_THROW;

namespace {

struct Fill {
  SheetPtr sheet;
  CellRect rect;
  int32_t rgb;
};

struct Width {
  SheetPtr sheet;
  int32_t c1, c2;
  int32_t width;
};

struct Pending {
  std::recursive_mutex lock;
  std::vector<Fill> fills;
  std::vector<Width> widths;  // in the order set: a later width of a column wins
};

Pending& pending() {
  static Pending p;
  return p;
}

bool overlaps(const CellRect& a, const CellRect& b) {
  return a.r1 <= b.r2 && b.r1 <= a.r2 && a.c1 <= b.c2 && b.c1 <= a.c2;
}

bool gone(const SheetState& s) {
  if (s.removed) return true;
  BookPtr b = s.book.lock();
  return !b || b->closed;
}

// One call for every range of one sheet given one colour.
void apply(const SheetPtr& sheet, int32_t rgb, const std::vector<CellRect>& rects) {
  Reference<css::beans::XPropertySet> target;
  if (rects.size() == 1) {
    target.set(uno_range(*sheet, rects[0]), UNO_QUERY_THROW);
  } else {
    BookPtr book = book_of_sheet(*sheet);
    Reference<css::lang::XMultiServiceFactory> f(book->doc, UNO_QUERY_THROW);
    Reference<css::sheet::XSheetCellRangeContainer> c(
        f->createInstance(ou(u"com.sun.star.sheet.SheetCellRanges")), UNO_QUERY_THROW);
    const sal_Int16 index = sheet_index(sheet->sheet);
    Sequence<css::table::CellRangeAddress> seq(static_cast<sal_Int32>(rects.size()));
    for (size_t i = 0; i < rects.size(); ++i) {
      const CellRect& a = rects[i];
      seq.getArray()[i] = css::table::CellRangeAddress(index, a.c1 - 1, a.r1 - 1, a.c2 - 1, a.r2 - 1);
    }
    c->addRangeAddresses(seq, false);
    target.set(c, UNO_QUERY_THROW);
  }
  target->setPropertyValue(ou(u"CellBackColor"), Any(sal_Int32(rgb)));
}

// The widths of one sheet, the last set of each column, a call per run of adjacent columns.
void apply_widths(const SheetPtr& sheet, const std::vector<Width>& widths) {
  std::map<int32_t, int32_t> by_column;
  for (const Width& w : widths)
    if (w.sheet == sheet)
      for (int32_t c = w.c1; c <= w.c2; ++c) by_column[c] = w.width;
  for (auto it = by_column.begin(); it != by_column.end();) {
    const int32_t c1 = it->first, width = it->second;
    int32_t c2 = c1;
    for (++it; it != by_column.end() && it->first == c2 + 1 && it->second == width; ++it) ++c2;
    Reference<css::table::XColumnRowRange> cr(uno_range(*sheet, CellRect{1, c1, 1, c2}), UNO_QUERY_THROW);
    Reference<css::beans::XPropertySet>(cr->getColumns(), UNO_QUERY_THROW)
        ->setPropertyValue(ou(u"Width"), Any(sal_Int32(width)));
  }
}

// Members that only name cells (no office call touches a cell's format) or set a fill or a width
// themselves.
bool leaves_kept_formats(StringView cls, StringView member, InvokeKind kind) {
  static const std::pair<StringView, StringView> kinds[] = {
      {u"Range", u"Item"},         {u"Range", u"Cells"},       {u"Range", u"Rows"},
      {u"Range", u"Columns"},      {u"Range", u"Offset"},      {u"Range", u"Resize"},
      {u"Range", u"Interior"},     {u"Range", u"Areas"},       {u"Range", u"Count"},
      {u"Range", u"Row"},          {u"Range", u"Column"},      {u"Range", u"EntireRow"},
      {u"Range", u"EntireColumn"}, {u"Worksheet", u"Cells"},   {u"Worksheet", u"Range"},
      {u"Worksheet", u"Rows"},     {u"Worksheet", u"Columns"}, {u"Application", u"Union"},
      {u"Areas", u"Count"},        {u"Areas", u"Item"}};
  if (cls == u"Range" && member == u"ColumnWidth")
    return kind == InvokeKind::PropertyPut || kind == InvokeKind::PropertyPutRef;
  if (cls == u"Interior")
    return member == u"ColorIndex" && (kind == InvokeKind::PropertyPut || kind == InvokeKind::PropertyPutRef);
  for (const auto& [c, m] : kinds)
    if (c == cls && m == member) return true;
  return false;
}

}  // namespace

bool defer_fill(const Range& r, int32_t rgb) {
  if (r.app()->screen_updating) return false;
  const auto& areas = r.areas();
  Pending& p = pending();
  std::lock_guard<std::recursive_mutex> guard(p.lock);
  // A later fill wins over an earlier one of another colour: the earlier keeps only the cells outside,
  // so that the colours kept back never share a cell and may be applied in any order.
  for (const CellRect& a : areas) {
    std::vector<Fill> kept;
    kept.reserve(p.fills.size());
    for (Fill& f : p.fills) {
      if (f.rgb == rgb || f.sheet != r.sheet() || !overlaps(f.rect, a)) {
        kept.push_back(std::move(f));
        continue;
      }
      const CellRect& b = f.rect;
      const int32_t r1 = std::max(a.r1, b.r1), r2 = std::min(a.r2, b.r2);
      if (b.r1 < a.r1) kept.push_back({f.sheet, {b.r1, b.c1, a.r1 - 1, b.c2}, f.rgb});
      if (b.r2 > a.r2) kept.push_back({f.sheet, {a.r2 + 1, b.c1, b.r2, b.c2}, f.rgb});
      if (b.c1 < a.c1) kept.push_back({f.sheet, {r1, b.c1, r2, a.c1 - 1}, f.rgb});
      if (b.c2 > a.c2) kept.push_back({f.sheet, {r1, a.c2 + 1, r2, b.c2}, f.rgb});
    }
    p.fills = std::move(kept);
  }
  for (const CellRect& a : areas) p.fills.push_back({r.sheet(), a, rgb});
  return true;
}

bool defer_column_width(const Range& r, int32_t width) {
  if (r.app()->screen_updating) return false;
  const auto& areas = r.areas();
  Pending& p = pending();
  std::lock_guard<std::recursive_mutex> guard(p.lock);
  for (const CellRect& a : areas) p.widths.push_back({r.sheet(), a.c1, a.c2, width});
  return true;
}

void flush_formats() {
  Pending& p = pending();
  std::lock_guard<std::recursive_mutex> guard(p.lock);
  if (!p.widths.empty()) {
    std::vector<Width> widths = std::exchange(p.widths, {});
    std::vector<SheetPtr> sheets;
    for (const Width& w : widths)
      if (std::find(sheets.begin(), sheets.end(), w.sheet) == sheets.end()) sheets.push_back(w.sheet);
    try {
      for (const SheetPtr& s : sheets)
        if (!gone(*s)) apply_widths(s, widths);
    } catch (const css::uno::Exception& e) {
      raise_office_failure(u"ColumnWidth", u"Range", str(e.Message));
    }
  }
  if (p.fills.empty()) return;
  std::vector<Fill> fills = std::exchange(p.fills, {});
  std::vector<bool> done(fills.size(), false);
  try {
    for (size_t i = 0; i < fills.size(); ++i) {
      if (done[i]) continue;
      std::vector<CellRect> rects;
      for (size_t j = i; j < fills.size(); ++j)
        if (!done[j] && fills[j].sheet == fills[i].sheet && fills[j].rgb == fills[i].rgb) {
          rects.push_back(fills[j].rect);
          done[j] = true;
        }
      if (!gone(*fills[i].sheet)) apply(fills[i].sheet, fills[i].rgb, rects);
    }
  } catch (const css::uno::Exception& e) {
    raise_office_failure(u"ColorIndex", u"Interior", str(e.Message));
  }
}

void enter_host_member(StringView class_name, StringView member, InvokeKind kind) {
  count_host_call(class_name, member);
  if (!leaves_kept_formats(class_name, member, kind)) flush_formats();
}

}  // namespace lorvane::livehost
