// korvo_params: the parameter parser. It turns a text of items separated by ";" into a korvo_kvt from
// key text to typed value.
//
//   text   = [item] { ";" [item] }          empty items (";;", a trailing ";") are allowed and ignored
//   item   = key [ "=" value ]
//   key    = one or more characters other than blanks, ";", "=" and '"'; compared exactly (case matters)
//   value  = quoted | bare
//   quoted = '"' { any character except '"' | '""' } '"'     the only way to write ";", "=" or '"' in a
//                                                            value, or keep outer blanks; always a text
//   bare   = the characters up to the next ";" with outer blanks removed; inner blanks stay ("s8 aV0");
//            it may not contain "=" or '"'
// Blanks (space, tab, CR, LF) around keys, "=", values and items carry no meaning.
// Typed values of bare text: a whole decimal number ("12", "-3", "+7") that fits 32 bits is a Long; any
// other decimal number ("0.975", "-1.5e3", ".5", a whole number beyond 32 bits) is a Double; "True" and
// "False" in any case are Boolean; anything else, and "key=" with nothing after it, is a text. A bare
// key without "=" has the value Empty (present, no value).
// Malformed text raises: an empty key ("=1"), a key followed by anything but "=" or ";", an unterminated
// quote, text after a closing quote, "=" or '"' inside a bare value, or the same key twice.
#pragma once

#include "companion/korvo_kvt.h"
#include "lorvane/object.h"
#include "lorvane/string.h"

namespace lorvane::companion {

class KorvoParams final : public Object {
 public:
  static constexpr char16_t kClassName[] = u"korvo_params";

  Ref<KorvoKvt> pp_parse(StringView text) const;

  String type_name() const override { return kClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;
};

// The typed value of a bare value text.
Variant parameter_value(StringView bare);

}  // namespace lorvane::companion
