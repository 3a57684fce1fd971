// Fuzzes create_range's address and name checks on a fresh worksheet of the in-memory host. Only rm_utils'
// own errors may come out, and when a check refuses the input the worksheet must be exactly as before.
// Input: one byte for the insert type, two for the offsets, then "address\nname".
// Cost bound: the work is formatting the block and clearing the rows or columns it inserts, so an input
// whose block plus inserted rows (16,384 cells each) or columns (1,048,576 cells each) exceeds
// kMaxCellsTouched cells is skipped: a whole sheet is no more a test of the checks than a block is.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "lorvane/factory.h"
#include "ranges/range_creation.h"
#include "ranges/rm_utils_enums.h"
#include "runtime/convert.h"

using namespace lorvane;

namespace {

constexpr int32_t kBase = static_cast<int32_t>(0x80040000u);
constexpr int64_t kMaxCellsTouched = int64_t{1} << 21;

Variant at(const Variant& sheet, StringView address) {
  return call(sheet, u"Range", {Variant(String(address))});
}

int64_t count_of(const Variant& v) {
  return static_cast<int64_t>(runtime::to_double(get(v, u"CountLarge")));
}

// The cells create_range would format and clear, as far as the address can be read at all.
int64_t cells_touched(const Variant& sheet, const ranges::CreateRangeRequest& q) {
  int64_t rows = 0, cols = 0;
  try {
    Variant shape = at(sheet, q.address_A1);
    rows = count_of(get(shape, u"Rows"));
    cols = count_of(get(shape, u"Columns"));
  } catch (const AutomationError&) {
    return 0;  // refused by the address check, cheaply
  }
  int64_t cells = rows * cols;
  if (q.insert_type == ranges::rm_utilsITTop || q.insert_type == ranges::rm_utilsITBottom)
    cells += (rows + std::max(0, q.rows_offset)) * 16384;
  if (q.insert_type == ranges::rm_utilsITLeft || q.insert_type == ranges::rm_utilsITRight)
    cells += (cols + std::max(0, q.cols_offset)) * 1048576;
  return cells;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static Variant app(host_application().get());
  Variant book = call(get(app, u"Workbooks"), u"Add");
  Variant sheet = call(get(book, u"Worksheets"), u"Item", {1});
  put(at(sheet, u"Z100"), u"Value", Variant(String(u"sentinel")));

  ranges::CreateRangeRequest q;
  q.insert_type = int32_t(data[0] % 7) - 1;
  q.rows_offset = int8_t(data[1]);
  q.cols_offset = int8_t(data[2]);
  String rest = utf16(std::string_view(reinterpret_cast<const char*>(data + 3), size - 3));
  size_t nl = rest.find(u'\n');
  q.address_A1 = rest.substr(0, nl);
  q.range_name = nl == String::npos ? String() : rest.substr(nl + 1);
  q.anchor = at(sheet, u"C5:D6");
  if (cells_touched(sheet, q) > kMaxCellsTouched) {
    call(book, u"Close", {false});
    return 0;
  }
  Variant retrn;
  try {
    ranges::create_range(retrn, q);
    if (!retrn.is_object() || runtime::type_name(retrn) != u"Range") std::abort();
  } catch (const AutomationError& e) {
    if (e.source() != u"rm_utils") std::abort();
    int32_t code = e.number() - kBase;
    if (code < 1 || code > 7 || code == 4) std::abort();
    bool refused_by_a_check = code == 1 || code == 2 || code == 3 || code == 7;
    if (refused_by_a_check) {
      if (runtime::to_text(get(at(sheet, u"Z100"), u"Value")) != u"sentinel") std::abort();
      if (runtime::to_long(get(get(book, u"Names"), u"Count")) != 0) std::abort();
    }
  }
  call(book, u"Close", {false});
  return 0;
}
