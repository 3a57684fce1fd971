// Formula displacement when rows, columns or blocks of cells are inserted or deleted, through the host's
// own Insert and Delete. No crash and only automation errors; a formula the host shows after the move
// can be entered again; inserting cells and deleting the same cells gives the formula back unless a
// reference was pushed off the sheet or clipped at its edge.
// Input: one byte of operation (bit 0 columns, bit 1 a block rather than whole lines, bit 2 a lone
// deletion), one for the position, one for the count, then the formula (UTF-8; "=" is added).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "lorvane/factory.h"
#include "runtime/convert.h"

using namespace lorvane;

namespace {

constexpr int32_t xlShiftDown = -4121, xlShiftToRight = -4161, xlShiftUp = -4162, xlShiftToLeft = -4159;

// The cells moved: whole rows or columns from `at`, or a block of them within rows or columns 3 to 9.
Variant moved(const Variant& sheet, bool columns, bool block, int32_t at, int32_t count) {
  if (!block) {
    Variant lines = get(sheet, columns ? u"Columns" : u"Rows");
    Variant first = call(lines, u"Item", {at});
    return columns ? call(first, u"Resize", {Variant::missing(), count}) : call(first, u"Resize", {count});
  }
  Variant corner = columns ? call(sheet, u"Cells", {3, at}) : call(sheet, u"Cells", {at, 3});
  return columns ? call(corner, u"Resize", {7, count}) : call(corner, u"Resize", {count, 7});
}

// Whether the formula reaches the last rows or columns, where an insertion clips a reference at the
// sheet's edge (as the application does) and the deletion cannot give it back.
bool reaches_the_edge(StringView f) {
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == u'X' || f[i] == u'x') {
      if (i + 1 < f.size() && (f[i + 1] == u'F' || f[i + 1] == u'f')) return true;
    }
    if (f[i] >= u'0' && f[i] <= u'9' && (i == 0 || f[i - 1] < u'0' || f[i - 1] > u'9')) {
      int64_t n = 0;
      for (size_t k = i; k < f.size() && f[k] >= u'0' && f[k] <= u'9' && n < 10'000'000; ++k)
        n = n * 10 + (f[k] - u'0');
      if (n >= 1048576 - 8) return true;
    }
  }
  return false;
}

String formula_of(const Variant& cell) {
  return runtime::to_text(get(cell, u"Formula"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 512) return 0;
  static Variant app(host_application().get());
  Variant book = call(get(app, u"Workbooks"), u"Add");
  Variant sheet = call(get(book, u"Worksheets"), u"Item", {1});
  const bool columns = data[0] & 1, block = data[0] & 2, lone_delete = data[0] & 4;
  const int32_t at = 2 + data[1] % 40, count = 1 + data[2] % 5;
  String text = utf16(std::string_view(reinterpret_cast<const char*>(data + 3), size - 3));
  if (text.empty() || text[0] != u'=') text.insert(text.begin(), u'=');
  // A1 never moves: every operation starts at row or column 2.
  Variant home = call(sheet, u"Cells", {1, 1});
  try {
    put(home, u"Formula", Variant(text));
  } catch (const AutomationError&) {
    call(book, u"Close", {false});
    return 0;
  }
  const String before = formula_of(home);
  const int32_t shift_in = columns ? xlShiftToRight : xlShiftDown;
  const int32_t shift_out = columns ? xlShiftToLeft : xlShiftUp;
  try {
    if (lone_delete) {
      call(moved(sheet, columns, block, at, count), u"Delete", {shift_out});
    } else {
      call(moved(sheet, columns, block, at, count), u"Insert", {shift_in});
      const String inserted = formula_of(home);
      call(moved(sheet, columns, block, at, count), u"Delete", {shift_out});
      if (inserted.find(u"#REF!") == String::npos && !reaches_the_edge(before) && formula_of(home) != before)
        std::abort();
    }
  } catch (const AutomationError&) {
  }
  // What the host shows it can read again.
  const String after = formula_of(home);
  try {
    put(call(sheet, u"Cells", {1, 2}), u"Formula", Variant(after));
  } catch (const AutomationError&) {
    std::abort();
  }
  call(book, u"Close", {false});
  return 0;
}
