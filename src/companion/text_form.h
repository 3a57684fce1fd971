// The text form of any value, as the utility gives it: equal values give equal texts. Texts stay as they
// are, numbers, dates and logical values take the runtime's text, and the rest is spelled out:
// Empty "", Null "Null", an error value "Error <code>", Nothing "Nothing", another object "[<class>]"
// (a korvo scalar gives its scalar's text), an array "{a;b;c}" with one brace level per dimension.
#pragma once

#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::companion {

String text_form(const Variant& v);

}  // namespace lorvane::companion
