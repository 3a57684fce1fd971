// korvo_utils: the utility object (one per thread through the frame): text form of values, sorting,
// small conversions, deep copies and lines of whole objects.
#pragma once

#include "companion/korvo_kvt.h"
#include "companion/korvo_line.h"
#include "companion/korvo_value.h"
#include "lorvane/array.h"
#include "lorvane/object.h"

namespace lorvane::companion {

class KorvoUtils final : public Object {
 public:
  static constexpr char16_t kClassName[] = u"korvo_utils";

  // See text_form.h.
  String ku_text(const Variant& v) const;
  // The ascending order of the elements (any array, converted to Double) as a Long array 1..n: element k
  // is the ordinal (1-based, in storage order) of the k-th smallest. Equal values keep their order;
  // NaN sorts last.
  Array ku_sort_doubles(const Variant& values) const;
  Ref<KorvoKvt> ku_kvt_pair(const Variant& key, const Variant& value) const;
  // A korvo list of the array's elements in storage order (a non-array gives a one-element list).
  Ref<Korvo> ku_list(const Variant& values) const;
  // A deep copy of a value through a new copy context.
  Variant ku_copy(const Variant& value) const;
  // A new line holding the object as its one item; ku_from_line reads it back as a new object.
  Ref<KorvoLine> ku_line_of(const Variant& object) const;
  Variant ku_from_line(const Variant& line) const;

  String type_name() const override { return kClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;
};

}  // namespace lorvane::companion
