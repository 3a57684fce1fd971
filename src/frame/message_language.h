// The library's one question to the language configuration.
#pragma once

#include <cstdint>

namespace lorvane::frame {

// The shared configuration's message-language index: 2 for Russian texts, 1 for English. Creates the
// shared configuration instance on first use; never disturbs an error being reported.
int32_t MessageLanguage();

}  // namespace lorvane::frame
