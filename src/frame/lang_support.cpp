#include "frame/lang_support.h"

namespace lorvane::frame {

LangSupport map_lang_id(int32_t id) noexcept {
  switch (id) {
    case kLangIdEnglish:
    case kLangIdRussian:
      return {id, 2};
    case 1058:  // Ukrainian
    case 1059:  // Belarusian
      return {kLangIdRussian, 1};
    case 2057:   // United Kingdom
    case 3081:   // Australia
    case 4105:   // Canada
    case 5129:   // New Zealand
    case 6153:   // Ireland
    case 7177:   // South Africa
    case 8201:   // Jamaica
    case 9225:   // Caribbean
    case 10249:  // Belize
    case 11273:  // Trinidad
      return {kLangIdEnglish, 1};
    default:
      return {kLangIdEnglish, 0};
  }
}

}  // namespace lorvane::frame
