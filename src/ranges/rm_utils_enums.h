// The enumerations of rm_utils as the type library declares them.
#pragma once

#include <cstdint>

#include "lorvane/error.h"

namespace lorvane::ranges {

inline constexpr char16_t kRmUtilsClassName[] = u"rm_utils";

// Where create_range places the new block and how it makes room for it.
enum rm_utils_EInsertType : int32_t {
  rm_utilsITTop = 0,
  rm_utilsITBottom = 1,
  rm_utilsITLeft = 2,
  rm_utilsITRight = 3,
  rm_utilsITNone = 4,
};

// The numbers rm_utils raises: the object error base plus a code of 1 to 7.
enum rm_utils_EErrorNumbers : int32_t {
  rm_utilsENsh_space = kObjectErrorBase + 1,
  rm_utilsENaddress = kObjectErrorBase + 2,
  rm_utilsENname = kObjectErrorBase + 3,
  rm_utilsENoffset = kObjectErrorBase + 4,  // declared for callers; never raised here
  rm_utilsENread = kObjectErrorBase + 5,
  rm_utilsENedit = kObjectErrorBase + 6,
  rm_utilsENwrong_parameter = kObjectErrorBase + 7,
};

}  // namespace lorvane::ranges
