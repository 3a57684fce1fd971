/*
 * Offers small helpers that keep no state: each call works from its arguments and returns a new
 * result. They check the argument's kind where it matters, then hand the work to the text form,
 * table, list, copy context or line classes. The sort is the one with an algorithm of its own, and
 * it returns positions, not sorted values. Rewinding a line in ku_from_line is a change the caller
 * can see on the object passed in.
 */
#include "companion/korvo_utils.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "companion/korvo_copy_context.h"
#include "companion/korvo_error.h"
#include "companion/text_form.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"

namespace lorvane::companion {

String KorvoUtils::ku_text(const Variant& v) const {
  return text_form(v);
}

// Returns the order that would sort the array, as positions from 1 in storage order, whatever the
// array's own lower bound is. Example: 3.5, NaN, 1, 3.5 gives 3, 1, 4, 2. An unallocated array
// counts as having no elements.
Array KorvoUtils::ku_sort_doubles(const Variant& values) const {
  if (!values.is_array()) {
    raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"ku_sort_doubles", u"the argument must be an array");
  }
  const Array& a = values.array();
  const size_t n = a.allocated() ? a.size() : 0;
  // Positions are held as int32_t and returned as Long, so a larger count could not be expressed.
  if (n > static_cast<size_t>(INT32_MAX)) {
    raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"ku_sort_doubles", u"the array is too large");
  }
  // Keys are converted once, before sorting, so comparisons work on plain doubles and do not
  // repeat a conversion.
  std::vector<double> keys(n);
  for (size_t i = 0; i < n; ++i) {
    const Variant& e = a.linear(i);
    keys[i] = e.is(VarType::Double) ? e.double_value() : runtime::to_double(e);
  }
  std::vector<int32_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  // Being stable, the sort keeps equal keys in their original order. The NaN tests put NaN after
  // all numbers and treat two NaNs as equal; a bare a1 < b1 would break the consistent ordering
  // that the sort requires.
  std::stable_sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
    double a1 = keys[x], b1 = keys[y];
    if (std::isnan(a1)) return false;
    if (std::isnan(b1)) return true;
    return a1 < b1;
  });
  Array out = Array::vector(VarType::Long, 1, static_cast<int32_t>(n));
  // For an empty input the data pointer is not requested, and the loop below does not run.
  Variant* d = n ? out.mutable_data() : nullptr;
  for (size_t k = 0; k < n; ++k) d[k] = Variant(order[k] + 1);
  return out;
}

Ref<KorvoKvt> KorvoUtils::ku_kvt_pair(const Variant& key, const Variant& value) const {
  auto t = make_object<KorvoKvt>();
  // A new table has no such key, so the find with true makes the entry and gives the position to
  // fill.
  KorvoKvt::Found f = t->kvt_find(key, true);
  t->kvt_set_value(f.position, value);
  return t;
}

Ref<Korvo> KorvoUtils::ku_list(const Variant& values) const {
  auto k = make_object<Korvo>();
  // A value that is not an array becomes a list of one element. An array is flattened in storage
  // order, so 2 by 3 elements give a list of six, while an array held inside an element stays a
  // single element.
  if (!values.is_array()) {
    k->ar_append(values);
    return k;
  }
  const Array& a = values.array();
  const size_t n = a.allocated() ? a.size() : 0;
  k->list_mut().reserve(n);
  for (size_t i = 0; i < n; ++i) k->list_mut().push_back(a.linear(i));
  return k;
}

Variant KorvoUtils::ku_copy(const Variant& value) const {
  // Each call starts with a context of its own, the same type that copy_contents receives for
  // copying nested elements.
  auto context = make_object<KorvoCopyContext>();
  return context->copy_value(value);
}

Ref<KorvoLine> KorvoUtils::ku_line_of(const Variant& object) const {
  if (!object.is_object()) {
    raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"ku_line_of", u"the argument must be an object");
  }
  auto line = make_object<KorvoLine>();
  line->ikline_put(object);
  return line;
}

Variant KorvoUtils::ku_from_line(const Variant& line) const {
  // A value that is not an object and an object of another class both end as null here, so one
  // test covers both.
  auto* l = line.is_object() ? dynamic_cast<KorvoLine*>(line.object()) : nullptr;
  if (!l)
    raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"ku_from_line",
                u"the argument must be a korvo_line");
  // Rewinding makes the result independent of how far the line had been read before.
  l->line_rewind();
  Variant v = l->ikline_get();
  if (!v.is_object()) {
    raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"ku_from_line",
                u"the line's first item is not an object");
  }
  return v;
}

void KorvoUtils::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  static const DispatchTable<KorvoUtils> table = [] {
    DispatchTable<KorvoUtils> t;
    t.method(u"ku_text", {{u"value"}},
             [](KorvoUtils& self, CallFrame& f) { f.result() = self.ku_text(f.arg(0)); });
    t.method(u"ku_sort_doubles", {{u"values"}},
             [](KorvoUtils& self, CallFrame& f) { f.result() = Variant(self.ku_sort_doubles(f.arg(0))); });
    t.method(u"ku_kvt_pair", {{u"key"}, {u"value"}}, [](KorvoUtils& self, CallFrame& f) {
      f.result() = Variant(self.ku_kvt_pair(f.arg(0), f.arg(1)).get());
    });
    t.method(u"ku_list", {{u"values"}},
             [](KorvoUtils& self, CallFrame& f) { f.result() = Variant(self.ku_list(f.arg(0)).get()); });
    t.method(u"ku_copy", {{u"value"}},
             [](KorvoUtils& self, CallFrame& f) { f.result() = self.ku_copy(f.arg(0)); });
    t.method(u"ku_line_of", {{u"object"}},
             [](KorvoUtils& self, CallFrame& f) { f.result() = Variant(self.ku_line_of(f.arg(0)).get()); });
    t.method(u"ku_from_line", {{u"line"}},
             [](KorvoUtils& self, CallFrame& f) { f.result() = self.ku_from_line(f.arg(0)); });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::companion
