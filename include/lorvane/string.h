// Text as the automation runtime holds it: UTF-16 code units. Lengths and positions count code units.
#pragma once

#include <string>
#include <string_view>

namespace lorvane {

using String = std::u16string;
using StringView = std::u16string_view;

// Conversions at the edges (files, console). Invalid sequences become U+FFFD.
String utf16(std::string_view utf8);
std::string utf8(StringView text);

}  // namespace lorvane
