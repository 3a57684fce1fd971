// read_range and write_range over arbitrary shapes: a destination of one or several areas and a source
// that is a scalar, a vector, a matrix (any bounds), a companion list or a nesting of these. Only
// rm_utils' own errors (5 reading, 6 writing) come out, and a matrix of numbers and texts written in
// cell form over a block of its own shape reads back as written (a text the application reads as a
// constant when typed, such as "5%", reads back as that constant).
// Input: one byte of flags, one choosing the destination, two for the block size, then the source.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "companion/korvo_value.h"
#include "host/value_entry.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "lorvane/factory.h"
#include "ranges/cell_form.h"
#include "ranges/range_io.h"
#include "runtime/convert.h"

using namespace lorvane;

namespace {

constexpr int32_t kBase = static_cast<int32_t>(0x80040000u);

class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}
  uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
  String text() {
    const size_t n = std::min<size_t>(byte() % 16, static_cast<size_t>(end_ - p_));
    String s = utf16(std::string_view(reinterpret_cast<const char*>(p_), n));
    p_ += n;
    return s;
  }
  double number() {
    double d = 0;
    if (end_ - p_ >= 8) std::memcpy(&d, p_, 8), p_ += 8;
    return std::isfinite(d) ? d : 1.0;
  }
  // A plain value: a number or a text (texts of any content, formulas included).
  Variant plain() { return byte() % 2 ? Variant(number()) : Variant(text()); }
  Variant any(int depth) {
    switch (depth >= 2 ? byte() % 4 : byte() % 7) {
      case 0:
        return plain();
      case 1:
        return Variant();
      case 2:
        return Variant((byte() & 1) != 0);
      case 3:
        return Variant::null();
      case 4: {
        const int32_t lower = int32_t(byte() % 3) - 1, n = byte() % 6;
        Array a = Array::vector(VarType::Variant, lower, lower + n - 1);
        for (int32_t i = 0; i < n; ++i) a.mutable_data()[i] = any(depth + 1);
        return Variant(std::move(a));
      }
      case 5: {
        const int32_t r = byte() % 4, c = byte() % 4;
        Array a = Array::matrix(VarType::Variant, 0, r - 1, 1, c);
        for (int32_t i = 0; i < r * c; ++i) a.mutable_data()[i] = any(depth + 1);
        return Variant(std::move(a));
      }
      default: {
        auto list = make_object<companion::Korvo>();
        const int n = byte() % 4;
        for (int i = 0; i < n; ++i) list->ar_append(any(depth + 1));
        return Variant(static_cast<Object*>(list.get()));
      }
    }
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

void expect_own_error(const AutomationError& e) {
  if (e.source() != u"rm_utils") std::abort();
  if (e.number() != kBase + 5 && e.number() != kBase + 6) std::abort();
}

// What a cell holds after `written` went in through write_range: a text the preformatting leaves alone is
// typed into the cell, and the application reads some of those as constants ("5%", "TRUE", "$1").
Variant entered(const Variant& written) {
  if (!written.is_string() || written.string().empty() || ranges::text_needs_prefix(written.string()))
    return written;
  const host::ParsedEntry entry = host::parse_entry(written.string());
  return entry.formula || entry.plain_text || entry.apostrophe ? written : entry.value;
}

bool same_cell(const Variant& written, const Variant& b) {
  const Variant a = entered(written);
  // An empty text makes an empty cell, as in the application.
  if (a.is_string() && a.string().empty()) return b.is_empty() || (b.is_string() && b.string().empty());
  if (a.is_string() || b.is_string()) return a.is_string() && b.is_string() && a.string() == b.string();
  if (a.is(VarType::Boolean) || b.is(VarType::Boolean))
    return a.is(VarType::Boolean) && b.is(VarType::Boolean) && a.boolean() == b.boolean();
  return a.is_number() && b.is_number() && runtime::to_double(a) == runtime::to_double(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 2048) return 0;
  static Variant app(host_application().get());
  static Variant book = call(get(app, u"Workbooks"), u"Add");
  static Variant sheet = call(get(book, u"Worksheets"), u"Item", {1});
  call(get(sheet, u"Cells"), u"Clear");
  const uint8_t flags = data[0];
  const bool linear = flags & 1, preformat = flags & 2, formulas = flags & 4, read_formulas = flags & 8;
  const int32_t rows = 1 + data[2] % 6, cols = 1 + data[3] % 6;
  Reader in(data + 4, size - 4);

  if (flags & 0x80) {
    // The round trip: a matrix of its block's shape, in cell form, read back in area mode.
    Array a = Array::matrix(VarType::Variant, 1, rows, 1, cols);
    for (int32_t i = 0; i < rows * cols; ++i) a.mutable_data()[i] = in.plain();
    const Variant src(a);
    const Variant dest = call(call(sheet, u"Cells", {2, 2}), u"Resize", {rows, cols});
    ranges::write_range(false, src, dest, true, false);
    Variant back;
    ranges::read_range(false, dest, back, false);
    if (rows * cols == 1 ? back.is_array() : (!back.is_array() || back.array().size() != a.size()))
      std::abort();
    if (rows * cols == 1 && !same_cell(a.linear(0), back)) std::abort();
    for (size_t i = 0; rows * cols > 1 && i < a.size(); ++i)
      if (!same_cell(a.linear(i), back.array().linear(i))) std::abort();
    return 0;
  }

  static const char16_t* kShapes[] = {u"B2",       u"A1:C3",     u"A1:B2,D4", u"B2:B9,D1:F1,H8",
                                      u"C3:D4,C3", u"A1:A200,B1"};
  Variant dest;
  if (data[1] % 8 < 6) {
    dest = call(sheet, u"Range", {Variant(String(kShapes[data[1] % 8]))});
  } else {
    dest = call(call(sheet, u"Cells", {1 + data[1] / 8, 1}), u"Resize", {rows, cols});
  }
  const Variant src = in.any(0);
  try {
    ranges::write_range(linear, src, dest, preformat, formulas);
  } catch (const AutomationError& e) {
    expect_own_error(e);
  }
  try {
    Variant out =
        (flags & 16) ? Variant(static_cast<Object*>(make_object<companion::Korvo>().get())) : Variant();
    ranges::read_range(linear, dest, out, read_formulas, (flags & 32) != 0);
  } catch (const AutomationError& e) {
    expect_own_error(e);
  }
  return 0;
}
