/*
 * Places a block of cells relative to an anchor, inserting whole rows or columns for it when
 * asked, then names and formats it. The address is first resolved only to measure the block; the
 * target position and the insertion size follow from the anchor and offsets, and are checked
 * against the sheet's limits. Only then does the sheet change: insert, clear formats, resolve the
 * address again, shift it to the target, name it, format it. Failures leave through one error
 * convention, whose number tells whether the reading or the editing stage was reached.
 */
#include "ranges/range_creation.h"

#include <algorithm>
#include <exception>
#include <string>

#include "frame/error_description.h"
#include "frame/report_errors.h"
#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "names/nm_utils.h"
#include "ranges/formatting_operations.h"
#include "ranges/host_calls.h"
#include "ranges/host_constants.h"
#include "ranges/rm_utils_enums.h"
#include "runtime/convert.h"

namespace lorvane::ranges {

namespace {

constexpr char16_t kProcedure[] = u"create_range";

const frame::ErrorConvention& convention() {
  static const frame::ErrorConvention c(kRmUtilsClassName);
  return c;
}

String decimal(int64_t n) {
  return utf16(std::to_string(n));
}

[[noreturn]] void raise(int32_t number, StringView russian, StringView english, StringView tail = {}) {
  convention().raise(number, frame::localized(russian, english) + String(tail), kProcedure);
}

// The caller passes the number of the stage it is in; extra carries the description of the
// underlying failure, if there is one.
[[noreturn]] void raise_unidentified(int32_t number, StringView extra) {
  convention().raise(number, frame::localized(u"(#) Неопознанная ошибка", u"(#) Unidentified error"),
                     kProcedure, extra);
}

bool is_russian_or_latin_letter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'а' && c <= u'я') ||
         (c >= u'А' && c <= u'Я') || c == u'ё' || c == u'Ё';
}

// Held in 64 bits so that later sums with caller-supplied offsets cannot wrap.
struct Geometry {
  int64_t top = 0, left = 0, height = 0, width = 0;
};

// Measures the bounding box of all areas, using ends one past the last row and column. For
// "A1:B2,D5" the ends are row 6 and column 5, so the box is 5 high and 4 wide.
Geometry geometry_of(const Variant& shape) {
  Variant areas = areas_of(shape);
  const int32_t n = count_of(areas);
  int64_t top = INT64_MAX, left = INT64_MAX, bottom_end = INT64_MIN, right_end = INT64_MIN;
  for (int32_t k = 1; k <= n; ++k) {
    Variant a = item(areas, k);
    int64_t r = runtime::to_long(get(a, u"Row"));
    int64_t c = runtime::to_long(get(a, u"Column"));
    int64_t nr = row_count(a);
    int64_t nc = column_count(a);
    top = std::min(top, r);
    left = std::min(left, c);
    bottom_end = std::max(bottom_end, r + nr);
    right_end = std::max(right_end, c + nc);
  }
  // Without areas the extremes still hold their start values, and subtracting them would overflow.
  // The zero size returned instead is refused by create_range.
  if (n < 1) return {};
  return {top, left, bottom_end - top, right_end - left};
}

// The block's reference text for a name: every area qualified with the sheet, so that a name over several
// areas never reaches into whichever sheet happens to be active. The sheet name is quoted as the
// application writes it, an apostrophe inside doubled, or a sheet such as Bob's could not be referred to.
String qualified_reference(StringView sheet_name, StringView address) {
  String quoted;
  for (char16_t c : sheet_name) {
    quoted += c;
    if (c == u'\'') quoted += c;
  }
  String out = u"=";
  size_t start = 0;
  while (true) {
    size_t comma = address.find(u',', start);
    StringView area = address.substr(start, comma == StringView::npos ? StringView::npos : comma - start);
    // start is 0 only for the first area, so the comma goes between areas and not before the
    // first.
    if (start != 0) out += u',';
    out += names::NmUtils::sh_prefix(quoted, area);
    if (comma == StringView::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace

// Digits and periods pass after the first character: "Sales_2" is accepted, while "2Sales" fails
// on its first character and "a b" on the space.
bool is_valid_range_name(StringView name) {
  static constexpr StringView kForbidden = u"- +/=<>(){}[]\"',!:;|~`@#$%^&*";
  if (name.empty()) return false;
  for (char16_t c : name) {
    if (kForbidden.find(c) != StringView::npos) return false;
  }
  return is_russian_or_latin_letter(name[0]) || name[0] == u'_';
}

void create_range(Variant& retrn, const CreateRangeRequest& q) {
  // The error number for failures not foreseen below; it switches to the edit number just before
  // the first change to the sheet.
  int32_t unexpected = rm_utilsENread;
  // True only during the address lookup, so that the handler can blame address_A1 for a host
  // failure there and for no other.
  bool resolving_address = false;
  try {
    if (q.anchor.is_nothing())
      raise(rm_utilsENwrong_parameter, u"(#) Ошибка параметра: anchor = Nothing",
            u"(#) Parameter error: anchor is Nothing");
    const Variant sheet = get(q.anchor, u"Worksheet");
    resolving_address = true;
    const Variant shape = call(sheet, u"Range", {Variant(q.address_A1)});
    resolving_address = false;

    const int64_t max_rows = count_of(get(sheet, u"Rows"));
    const int64_t max_cols = count_of(get(sheet, u"Columns"));
    const Geometry g = geometry_of(shape);
    if (g.left < 1 || g.left > max_cols || g.top < 1 || g.top > max_rows || g.width <= 0 || g.height <= 0)
      raise_unidentified(unexpected, {});

    const int32_t type = q.insert_type;
    // Negative offsets are refused only when inserting. With rm_utilsITNone they may place the
    // block above or left of the anchor.
    const bool inserting = type >= rm_utilsITTop && type <= rm_utilsITRight;
    if (inserting && q.rows_offset < 0)
      raise(rm_utilsENwrong_parameter, u"(#) Ошибка параметра. rows_offset<0",
            u"(#) Parameter error. rows_offset<0");
    if (inserting && q.cols_offset < 0)
      raise(rm_utilsENwrong_parameter, u"(#) Ошибка параметра. cols_offset<0",
            u"(#) Parameter error. cols_offset<0");

    // Computed wide: offsets too large for the sheet end as a space error, never as a wrapped number.
    int64_t target_row = 0, target_col = 0, insert = 0;
    // Top, with the anchor at row 10, a block 3 high, rows_offset 2 and insert_size 0: target_row
    // is 12 and insert is max(3 + 2, 0) = 5. Rows 10 to 14 are inserted, the block takes 12 to 14
    // and the anchor moves to row 15. The other offset counts from the sheet's first column, not
    // from the anchor.
    switch (type) {
      case rm_utilsITTop:
        target_row = int64_t(runtime::to_long(get(q.anchor, u"Row"))) + q.rows_offset;
        target_col = int64_t(q.cols_offset) + 1;
        // insert_size is a minimum: a smaller request is raised to what the block and its offset
        // need.
        insert = std::max<int64_t>(g.height + q.rows_offset, q.insert_size);
        break;
      case rm_utilsITBottom:
        target_row = int64_t(runtime::to_long(get(q.anchor, u"Row"))) + row_count(q.anchor) + q.rows_offset;
        target_col = int64_t(q.cols_offset) + 1;
        insert = std::max<int64_t>(g.height + q.rows_offset, q.insert_size);
        break;
      case rm_utilsITLeft:
        target_row = int64_t(q.rows_offset) + 1;
        target_col = int64_t(runtime::to_long(get(q.anchor, u"Column"))) + q.cols_offset;
        insert = std::max<int64_t>(g.width + q.cols_offset, q.insert_size);
        break;
      // Starts just past the anchor: column 3, 2 columns wide, with cols_offset 1 gives target_col
      // 6.
      case rm_utilsITRight:
        target_row = int64_t(q.rows_offset) + 1;
        target_col =
            int64_t(runtime::to_long(get(q.anchor, u"Column"))) + column_count(q.anchor) + q.cols_offset;
        insert = std::max<int64_t>(g.width + q.cols_offset, q.insert_size);
        break;
      case rm_utilsITNone:
        target_row = int64_t(runtime::to_long(get(q.anchor, u"Row"))) + q.rows_offset;
        target_col = int64_t(runtime::to_long(get(q.anchor, u"Column"))) + q.cols_offset;
        break;
      default:
        raise(rm_utilsENwrong_parameter, u"(#) Ошибка параметра. insert_type=",
              u"(#) Parameter error. insert_type=", decimal(type));
    }

    bool fits = true;
    if (type == rm_utilsITTop || type == rm_utilsITBottom || type == rm_utilsITLeft ||
        type == rm_utilsITRight) {
      const Variant used = get(sheet, u"UsedRange");
      // The block itself must end on the sheet too: an anchor at the sheet's edge leaves no room beyond it.
      if (type == rm_utilsITTop || type == rm_utilsITBottom) {
        // One past the last used row, hence the comparison with max_rows + 1. On a sheet of 100
        // rows used down to row 95 this is 96, so 5 more rows fit (101) and 6 do not. The
        // insertion must not push used cells off the sheet.
        int64_t used_end = int64_t(runtime::to_long(get(used, u"Row"))) + row_count(used);
        fits = target_col + g.width <= max_cols + 1 && used_end + insert <= max_rows + 1 &&
               target_row + g.height <= max_rows + 1;
      } else {
        int64_t used_end = int64_t(runtime::to_long(get(used, u"Column"))) + column_count(used);
        fits = used_end + insert <= max_cols + 1 && target_row + g.height <= max_rows + 1 &&
               target_col + g.width <= max_cols + 1;
      }
    } else {
      // Only this case needs the lower bounds, since its offsets may be negative.
      fits = target_col >= 1 && target_col + g.width <= max_cols + 1 && target_row >= 1 &&
             target_row + g.height <= max_rows + 1;
    }
    if (!fits)
      raise(rm_utilsENsh_space, u"(#) Не хватает места на листе. insert_type=",
            u"(#) Not enough space on the worksheet. insert_type=", decimal(type));

    names::NmUtils nm;
    if (!q.range_name.empty()) {
      if (!is_valid_range_name(q.range_name))
        raise(rm_utilsENname, u"(#) Некорректное имя диапазона. range_name=",
              u"(#) Incorrect range name. range_name=", q.range_name);
      auto locality = q.local_range_name ? names::nm_utilsNTLocal : names::nm_utilsNTGlobal;
      // An existing name is refused unless edit_range_name allows it; the lookup uses the same
      // scope the name will be created in.
      if (nm.NameExists(sheet, q.range_name, locality, Variant::missing()) == names::nm_utilsNEExists &&
          !q.edit_range_name)
        raise(rm_utilsENname, u"(#) Запрет переназначения имени диапазона. range_name=",
              u"(#) Range renaming is forbidden. range_name=", q.range_name);
    }

    // From here on the worksheet changes; nothing is undone after a failure.
    unexpected = rm_utilsENedit;
    // The narrowing loses nothing: when inserting, the space check has already limited insert to
    // the sheet's size.
    const int32_t s = static_cast<int32_t>(insert);
    if (type == rm_utilsITTop || type == rm_utilsITBottom) {
      // Takes the offset back out to reach the first inserted row: 12 - 2 = 10 in the Top example.
      const int32_t first = static_cast<int32_t>(target_row - q.rows_offset);
      // Looked up anew for each call, because a range object held across the insertion would move
      // down with the old rows, and ClearFormats would then strip those.
      auto rows = [&] { return call(item(get(sheet, u"Rows"), first), u"Resize", {s}); };
      call(rows(), u"Insert", {xl::xlShiftDown});
      // The inserted rows would inherit their neighbours' formats.
      call(rows(), u"ClearFormats");
    } else if (type == rm_utilsITLeft || type == rm_utilsITRight) {
      const int32_t first = static_cast<int32_t>(target_col - q.cols_offset);
      auto cols = [&] {
        // The omitted first argument keeps the full column height.
        return call(item(get(sheet, u"Columns"), first), u"Resize", {Variant::missing(), s});
      };
      call(cols(), u"Insert", {xl::xlShiftToRight});
      call(cols(), u"ClearFormats");
    }

    // Resolved again from the text, since the insertion may have moved the cells behind shape.
    // Offset then shifts all areas together: an address starting at row 2 with target_row 12 moves
    // down by 10.
    const Variant rn = call(call(sheet, u"Range", {Variant(q.address_A1)}), u"Offset",
                            {int32_t(target_row - g.top), int32_t(target_col - g.left)});
    if (!q.range_name.empty()) {
      String reference =
          qualified_reference(runtime::to_text(get(sheet, u"Name")), runtime::to_text(get(rn, u"Address")));
      nm.EditName(q.range_name, sheet, q.local_range_name, Variant(reference));
    }
    put(rn, u"Locked", q.locked_cells);
    put(rn, u"NumberFormat", Variant(q.number_format));
    // An empty font name leaves the current font in place.
    if (!q.font_name.empty()) put(get(rn, u"Font"), u"Name", Variant(q.font_name));
    set_text_formatting(rn, q.text_formatting);
    set_outline(rn, q.outline);
    set_fill_color(rn, q.fill_color_index);
    set_text_color(rn, q.text_color_index);
    // Assigned after the last call that can fail.
    retrn = rn;
  } catch (const AutomationError& e) {
    // Errors already raised under this convention keep their number and text; testing this first
    // stops them from being wrapped as unidentified.
    if (convention().is_own(e)) throw;
    if (resolving_address)
      raise(rm_utilsENaddress, u"(#) Ошибка параметра: address_A1=", u"(#) Parameter error: address_A1=",
            q.address_A1);
    raise_unidentified(unexpected, e.description());
  } catch (...) {
    // Failures of other types are converted to get a description and reported under the same stage
    // number.
    raise_unidentified(unexpected, frame::as_automation_error(std::current_exception()).description());
  }
}

}  // namespace lorvane::ranges
