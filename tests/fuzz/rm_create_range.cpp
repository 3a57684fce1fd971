// Fuzzes create_range's address and name checks on a fresh worksheet of the in-memory host. Only rm_utils'
// own errors may come out, and when a check refuses the input the worksheet must be exactly as before.
// Input: one byte for the insert type, two for the offsets, then "address\nname".
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "lorvane/factory.h"
#include "ranges/range_creation.h"
#include "runtime/convert.h"

using namespace lorvane;

namespace {

constexpr int32_t kBase = static_cast<int32_t>(0x80040000u);

Variant at(const Variant& sheet, StringView address) {
  return call(sheet, u"Range", {Variant(String(address))});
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
