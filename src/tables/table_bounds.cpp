// Iterators over tables without edge rows of their own: unbounded tables (a block of data rows) and
// colour-delimited tables (a run of rows sharing the origin's fill colour).
#include <algorithm>

#include "lorvane/dispatch.h"
#include "names/nm_utils.h"
#include "ranges/formatting_operations.h"
#include "runtime/convert.h"
#include "tables/range_iterator_utils.h"
#include "tables/table_host.h"

namespace lorvane::tables {

namespace {

constexpr int32_t xlColorIndexNone = -4142;

void init_without_table(RangeIterator& r) noexcept {
  try {
    r.init(Variant::nothing(), Variant(int32_t(1)));
  } catch (const AutomationError&) {
    // Unbinding raises nothing: no field index is computed for an invalid block.
  }
}

// The data rows: the table range without its edge rows, first_cols columns wide (all when 0).
Variant data_rows(RangeIterator& r, int32_t cols = 0) {
  const Variant t = r.refrn();
  const int32_t first = r.pos0();
  return sheet_block(r.refsh(), first, column_of(t), r.pos9() - first + 1, cols > 0 ? cols : column_count(t));
}

// Whether every cell of block has fill colour index `wanted` (Empty standing for no fill, as set_fill_color
// reads it). A mixed block reads Null and so never has it.
bool has_fill(const Variant& block, const Variant& wanted) {
  const Variant ci = get(get(block, u"Interior"), u"ColorIndex");
  if (ci.is_null()) return false;
  const double want = wanted.is_empty() ? double(xlColorIndexNone) : runtime::to_double(wanted);
  return runtime::to_double(ci) == want;
}

}  // namespace

RangeIterator& iterator_in(Variant& r) {
  if (r.is_empty() || r.is_nothing()) r = Variant(static_cast<Object*>(make_object<RangeIterator>().get()));
  return iterator_of(r);
}

String quoted_sheet_name(const Variant& sh) {
  String out = u"'";
  for (char16_t c : runtime::to_text(get(sh, u"Name"))) {
    out += c;
    if (c == u'\'') out += u'\'';
  }
  out += u'\'';
  return out;
}

String sheet_reference(const Variant& sh, const Variant& block) {
  return quoted_sheet_name(sh) + u"!" + runtime::to_text(get(block, u"Address"));
}

RangeIterator& RangeIteratorUtils::riuUnbInit(Variant& r, const Variant& rn, const Variant& df0) {
  RangeIterator& it = iterator_in(r);
  const Variant first_field = df0;
  try {
    const int32_t row = row_of(rn);
    if (row == 1) {
      init_without_table(it);
    } else {
      it.init(sheet_block(get(rn, u"Worksheet"), row - 1, column_of(rn), row_count(rn) + 2, column_count(rn)),
              first_field);
    }
  } catch (const AutomationError&) {
    init_without_table(it);
  }
  return it;
}

int32_t RangeIteratorUtils::riuUnbAdjust(RangeIterator& r, StringView namestr, bool local_name) {
  int32_t result = kRiuNoRoom;
  if (!r.is_valid() || namestr.empty()) return result;
  try {
    const bool empty = r.is_empty();
    result = kRiuRefused;
    if (empty) return result;
    result = kRiuNamingFailed;
    const Variant sh = r.refsh();
    names::NmUtils().EditName(namestr, sh, local_name, Variant(u"=" + sheet_reference(sh, data_rows(r))));
    result = kRiuDone;
  } catch (const AutomationError&) {
  }
  return result;
}

RangeIterator& RangeIteratorUtils::riuCuInit(Variant& r, const Variant& origin, int32_t hm_fields,
                                             const Variant& df0) {
  RangeIterator& it = iterator_in(r);
  const Variant first_field = df0;
  try {
    const int32_t origin_row = row_of(origin);
    if (origin_row == 1) {
      init_without_table(it);
      return it;
    }
    const Variant sh = get(origin, u"Worksheet");
    const int32_t col = column_of(origin);
    const int32_t rows = sheet_row_count(sh);
    int32_t c = origin_row;
    int32_t s = std::min(2, rows - c + 1);
    // Galloping down the run: a block of one colour moves c to its end and doubles the step; a mixed block
    // (the host reads Null) falls back to a step of two, and a mixed pair ends the run.
    while (s > 1) {
      const Variant ci = get(get(sheet_block(sh, c, col, s, 1), u"Interior"), u"ColorIndex");
      if (!ci.is_null()) {
        c += s - 1;
        s = std::min(2 * s, rows - c + 1);
      } else if (s == 2) {
        break;
      } else {
        s = 2;
      }
    }
    it.init(sheet_block(sh, origin_row - 1, col, c - origin_row + 3, hm_fields), first_field);
  } catch (const AutomationError&) {
    init_without_table(it);
  }
  return it;
}

int32_t RangeIteratorUtils::riuCuAdjust(RangeIterator& r, StringView namestr, bool local_name,
                                        const Variant& origin_color_index,
                                        const Variant& border_color_index) {
  int32_t result = kRiuNoRoom;
  if (!r.is_valid()) return result;
  try {
    const bool empty = r.is_empty();
    result = kRiuRefused;
    if (empty) return result;
    result = kRiuNamingFailed;
    const Variant t = r.refrn();
    const Variant sh = r.refsh();
    if (!origin_color_index.is_missing() && !border_color_index.is_missing()) {
      const Variant marks = r.ref_ci(1);
      if (!has_fill(marks, origin_color_index)) ranges::set_fill_color(marks, origin_color_index);
      const Variant closing = sheet_cell(sh, r.pos9() + 1, column_of(t));
      if (!has_fill(closing, border_color_index)) ranges::set_fill_color(closing, border_color_index);
    }
    if (namestr.empty()) return kRiuDone;
    int32_t k = 1;
    try {
      names::NmUtils nm;
      Variant named;
      if (local_name) {
        if (nm.NameExists(sh, namestr, names::nm_utilsNTLocal, Variant::missing()) != names::nm_utilsNEAbsent)
          named = nm.RnByName(namestr, sh, Variant::missing(), Variant::missing());
      } else {
        named = nm.RnByName(namestr, Variant::missing(), r.refbk(), Variant::missing());
      }
      if (holds_object(named)) k = column_count(named);
    } catch (const AutomationError&) {
      k = 1;
    }
    names::NmUtils().EditName(
        namestr, sh, local_name,
        Variant(u"=" + sheet_reference(sh, sheet_block(sh, r.pos0(), column_of(t), 1, k))));
    result = kRiuDone;
  } catch (const AutomationError&) {
  }
  return result;
}

}  // namespace lorvane::tables
