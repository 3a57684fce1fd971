// Language identifiers as the language configuration judges them: validity, and the mapping onto the
// two languages the library's messages exist in.
#pragma once

#include <cstdint>

namespace lorvane::frame {

inline constexpr int32_t kLangIdEnglish = 1033;
inline constexpr int32_t kLangIdRussian = 1049;

// A LangID fits in 16 bits unsigned and its primary language (the low 10 bits) is at most 0x36.
constexpr bool is_valid_lang_id(int64_t id) noexcept {
  return id == (id & 0xFFFF) && (id & 0x3FF) <= 0x36;
}

struct LangSupport {
  int32_t actual;  // 1033 or 1049
  int32_t level;   // 2 supported as is, 1 mapped within its family, 0 not supported (English used)
};

// Russian and English as they are; Ukrainian and Belarusian read Russian; the English variants read
// United States English; everything else falls back to English unsupported.
LangSupport map_lang_id(int32_t id) noexcept;

// The message-language index of a supported identifier: its position among 1033, 1049.
constexpr int32_t message_language_index(int32_t actual) noexcept {
  return actual == kLangIdRussian ? 2 : 1;
}

}  // namespace lorvane::frame
