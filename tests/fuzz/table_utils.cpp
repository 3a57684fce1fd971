// The table utilities over a small table built from the input: multi-key searches, size counts and size
// changes, the search for a differing value, unbounded and colour-delimited tables. Only automation
// errors come out; a multi-key search with wildcards ends on a row where every key's column matches, or
// at the end; a differing value really differs; size counts stay within the table; a size change gives
// the table that size; the adjusting calls answer one of their result codes.
// Input: 36 bytes of cells (columns A to C, rows 2 to 13, each a letter, a digit or empty), then calls of
// an operation byte and four argument bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "lorvane/factory.h"
#include "runtime/convert.h"
#include "tables/range_iterator.h"
#include "tables/range_iterator_utils.h"
#include "tables/riu_key.h"
#include "tables/table_enums.h"

using namespace lorvane;
using tables::RangeIteratorUtils;

namespace {

constexpr char kAlphabet[] = "aAbB1 *?~[";

// A short text from the alphabet, wildcard characters included.
String pattern_text(uint8_t a, uint8_t b) {
  String s;
  for (uint8_t x : {a, b}) {
    if (x % 12 < 10) s += static_cast<char16_t>(kAlphabet[x % 10]);
  }
  return s;
}

Variant cell_value(uint8_t x) {
  switch (x % 4) {
    case 0:
      return Variant();
    case 1:
      return Variant(String(1, static_cast<char16_t>(u'a' + x / 4 % 3)));
    case 2:
      return Variant(String(1, static_cast<char16_t>(u'A' + x / 4 % 3)));
    default:
      return Variant(int32_t(x / 4 % 3));
  }
}

bool result_code(int32_t r) {
  return r >= tables::kRiuNamingFailed && r <= tables::kRiuDone;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 36 || size > 36 + 5 * 24) return 0;
  static Variant app(host_application().get());
  Variant book = call(get(app, u"Workbooks"), u"Add");
  Variant sheet = call(get(book, u"Worksheets"), u"Item", {1});
  const char16_t* heads[] = {u"k", u"v", u"w"};
  for (int32_t c = 1; c <= 3; ++c)
    put(call(sheet, u"Cells", {1, c}), u"Value", Variant(String(heads[c - 1])));
  for (int32_t i = 0; i < 36; ++i) {
    put(call(sheet, u"Cells", {2 + i / 3, 1 + i % 3}), u"Value", cell_value(data[i]));
    if (data[i] & 0x80)
      put(get(call(sheet, u"Cells", {2 + i / 3, 2}), u"Interior"), u"ColorIndex", Variant(int32_t(6)));
  }
  Variant r(static_cast<Object*>(make_object<tables::RangeIterator>().get()));
  tables::RangeIterator& it = tables::iterator_of(r);
  it.init(call(sheet, u"Range", {Variant(String(u"A1:C13"))}));

  for (size_t i = 36; i + 5 <= size; i += 5) {
    const uint8_t op = data[i], a = data[i + 1], b = data[i + 2], c = data[i + 3], d = data[i + 4];
    try {
      switch (op % 6) {
        case 0: {  // up to three keys, by index or by field name
          Ref<tables::riuKey> keys = make_object<tables::riuKey>();
          const int n = 1 + op / 8 % 3;
          for (int k = 1; k <= n; ++k) {
            const uint8_t x = data[i + k];
            Variant column = x & 1 ? Variant(int32_t(1 + x / 2 % 4)) : Variant(String(heads[x / 2 % 3]));
            Variant value(pattern_text(x / 8, d + k));
            if (k == 1)
              keys->setx(column, value);
            else
              keys->addx(column, value);
          }
          const bool wildcards = op & 0x40;
          const int32_t from = a % 16;
          RangeIteratorUtils::riuMultiFind(*keys, it, from, 0, wildcards);
          const int32_t p = it.pos();
          if (p < it.pos0() || p > it.pos9() + 1) std::abort();
          if (p <= it.pos9() && wildcards) {
            if (from >= it.pos0() && p < from) std::abort();
            for (int32_t k = 1; k <= keys->size(); ++k) {
              Ref<tables::riuKey> key = keys->el(k);
              const int32_t index = key->xColumn().is_string() ? it.field_index(key->xColumn().string())
                                                               : runtime::to_long(key->xColumn());
              Variant cell = get(call(sheet, u"Cells", {p, it.column_of_field(index)}), u"Value");
              if (!runtime::like(runtime::to_text(cell), key->xValue().string())) std::abort();
            }
          }
          break;
        }
        case 1: {
          int32_t n = a % 20;
          RangeIteratorUtils::riuSetSize(it, n, int32_t(b % 6) - 1, c & 1);
          if (RangeIteratorUtils::riuSize(it) != n) std::abort();
          break;
        }
        case 2: {
          Variant sought = cell_value(a);
          const int32_t field = 1 + b % 3;
          RangeIteratorUtils::riuFindNE(sought, Variant(field), it, c % 16, d % 16);
          if (!it.is_end()) {
            Variant cell = get(call(sheet, u"Cells", {it.pos(), it.column_of_field(field)}), u"Value");
            if (cell.var_type_code() == sought.var_type_code() &&
                runtime::to_text(cell) == runtime::to_text(sought))
              std::abort();  // the row found holds a value that differs
          }
          break;
        }
        case 3: {
          Variant rn = call(call(sheet, u"Cells", {1 + a % 6, 1}), u"Resize", {1 + b % 10, 1 + c % 3});
          RangeIteratorUtils::riuUnbInit(r, rn, Variant(int32_t(1 + d % 3)));
          if (!result_code(RangeIteratorUtils::riuUnbAdjust(it, pattern_text(a, b), d & 1))) std::abort();
          break;
        }
        case 4: {
          RangeIteratorUtils::riuCuInit(r, call(sheet, u"Cells", {1 + a % 8, 2}), 1 + b % 3);
          Variant origin = c & 1 ? Variant(int32_t(6)) : Variant::missing();
          Variant border = c & 2 ? Variant(int32_t(3)) : Variant::missing();
          if (!result_code(RangeIteratorUtils::riuCuAdjust(it, pattern_text(c, d), d & 1, origin, border)))
            std::abort();
          break;
        }
        default: {
          it.set_pos(a % 20);
          const int32_t n = RangeIteratorUtils::riuSize(it, b % 6);
          if (n < 0 || n > RangeIteratorUtils::riuSize(it)) std::abort();
          break;
        }
      }
    } catch (const AutomationError&) {
    }
  }
  call(book, u"Close", {false});
  return 0;
}
