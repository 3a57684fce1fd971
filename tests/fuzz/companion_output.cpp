// The companion's conversions of arbitrary values and the column-table output: the text form (equal
// values give equal texts, a copy gives the same text), the raster of a value (a column table of six
// named fields whose columns all cover its rows) and kexColtableW over a column table built from the
// input (only automation errors; the host modes always come back). The value is decoded from the input:
// scalars of every kind, arrays up to two dimensions, lists and hashes, nested at most four deep.
// Input: one byte of design, two of widths, then the value.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "companion/korvo_hash.h"
#include "companion/korvo_raster_server.h"
#include "companion/korvo_utils.h"
#include "companion/korvo_value.h"
#include "companion/text_form.h"
#include "companion_out/korvo_utils_excel.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "lorvane/factory.h"
#include "runtime/convert.h"

using namespace lorvane;
using companion::Korvo;

namespace {

class ValueReader {
 public:
  ValueReader(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}
  bool more() const { return p_ < end_; }
  uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
  double number() {
    double d = 0;
    if (end_ - p_ >= 8) {
      std::memcpy(&d, p_, 8);
      p_ += 8;
    }
    return std::isfinite(d) ? d : 0.5;
  }
  String text() {
    const size_t n = std::min<size_t>(byte() % 24, static_cast<size_t>(end_ - p_));
    String s = utf16(std::string_view(reinterpret_cast<const char*>(p_), n));
    p_ += n;
    return s;
  }
  Variant value(int depth) {
    const uint8_t kind = byte();
    switch (depth >= 4 ? kind % 9 : kind % 13) {
      case 0:
        return Variant();
      case 1:
        return Variant::null();
      case 2:
        return Variant(static_cast<int32_t>(byte() | (byte() << 8)) - 30000);
      case 3:
        return Variant(number());
      case 4:
        return Variant(text());
      case 5:
        return Variant((byte() & 1) != 0);
      case 6:
        // A date of the runtime's range, 1/1/100 to 12/31/9999.
        return Variant(Date{std::fmod(std::fabs(number()), 2958465.0 + 657434.0) - 657434.0});
      case 7:
        return Variant(ErrorValue{static_cast<int32_t>(0x800A0000 | byte())});
      case 8:
        return Variant::nothing();
      case 9: {
        const int32_t n = byte() % 6, lower = byte() % 3;
        Array a = Array::vector(VarType::Variant, lower, lower + n - 1);
        for (int32_t i = 0; i < n; ++i) a.mutable_data()[i] = value(depth + 1);
        return Variant(std::move(a));
      }
      case 10: {
        const int32_t r = 1 + byte() % 3, c = 1 + byte() % 3;
        Array a = Array::matrix(VarType::Variant, 1, r, 1, c);
        for (int32_t i = 0; i < r * c; ++i) a.mutable_data()[i] = value(depth + 1);
        return Variant(std::move(a));
      }
      case 11: {
        auto list = make_object<Korvo>();
        const int n = byte() % 5;
        for (int i = 0; i < n; ++i) list->ar_append(value(depth + 1));
        if (byte() & 1) list->kitem_set(text(), value(depth + 1));
        return Variant(static_cast<Object*>(list.get()));
      }
      default: {
        auto hash = make_object<companion::KorvoHash>();
        const int n = byte() % 4;
        for (int i = 0; i < n; ++i) {
          String key = text();
          hash->hash_put(key, value(depth + 1));
        }
        return Variant(static_cast<Object*>(hash.get()));
      }
    }
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// A column table: up to five columns, each with a name and up to eight elements.
Ref<Korvo> column_table(ValueReader& in) {
  auto table = make_object<Korvo>();
  table->kitem_set(u"name", in.value(3));
  const int columns = in.byte() % 6;
  for (int c = 0; c < columns; ++c) {
    auto column = make_object<Korvo>();
    column->kitem_set(u"name", in.value(3));
    const int rows = in.byte() % 9;
    for (int r = 0; r < rows; ++r) column->ar_append(in.value(3));
    table->ar_append(Variant(static_cast<Object*>(column.get())));
  }
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 2048) return 0;
  static Variant app(host_application().get());
  ValueReader in(data + 3, size - 3);
  const Variant v = in.value(0);

  const String text = companion::text_form(v);
  companion::KorvoUtils utils;
  if (utils.ku_text(v) != text) std::abort();
  try {
    if (companion::text_form(utils.ku_copy(v)) != text) std::abort();  // a copy reads the same
  } catch (const AutomationError&) {
  }

  try {
    companion::KorvoRasterServer server;
    Ref<Korvo> raster = server.kraster_create(v);
    for (const char16_t* field : {u"N", u"L", u"NEqL", u"Name", u"Type", u"Value"}) {
      const int32_t index = raster->kct_index(field);
      if (index < raster->kct_f1() || index > raster->kct_f2()) std::abort();
    }
    const int32_t r2 = raster->kct_r2();
    for (int32_t c = raster->kct_f1(); c <= raster->kct_f2(); ++c) {
      if (raster->kct_col(c).arS() < r2) std::abort();  // every column covers the rows
    }
  } catch (const AutomationError&) {
  }

  Ref<Korvo> table = column_table(in);
  put(app, u"Calculation", Variant(int32_t(-4105)));
  put(app, u"ScreenUpdating", Variant(true));
  const int32_t books = runtime::to_long(get(get(app, u"Workbooks"), u"Count"));
  companion_out::KorvoUtilsExcel kex;
  try {
    kex.kexColtableW(Variant(static_cast<Object*>(table.get())),
                     data[0] % 4 * 100 + data[0] / 4 % 4 * 10 + data[0] / 16 % 4, int8_t(data[1]),
                     int8_t(data[2]));
  } catch (const AutomationError&) {
  }
  // Whatever happened, the modes are back.
  if (runtime::to_long(get(app, u"Calculation")) != -4105) std::abort();
  if (!runtime::to_boolean(get(app, u"ScreenUpdating"))) std::abort();
  Variant workbooks = get(app, u"Workbooks");
  while (runtime::to_long(get(workbooks, u"Count")) > books)
    call(call(workbooks, u"Item", {runtime::to_long(get(workbooks, u"Count"))}), u"Close", {false});
  return 0;
}
