// Texts across the UNO boundary: the library's UTF-16 strings and the office's OUString share a code unit.
#pragma once

#include <rtl/ustring.hxx>

#include "lorvane/string.h"

namespace lorvane::livehost {

inline rtl::OUString ou(StringView s) {
  return rtl::OUString(reinterpret_cast<const sal_Unicode*>(s.data()), static_cast<sal_Int32>(s.size()));
}
inline String str(const rtl::OUString& s) {
  return String(reinterpret_cast<const char16_t*>(s.getStr()), static_cast<size_t>(s.getLength()));
}

}  // namespace lorvane::livehost
