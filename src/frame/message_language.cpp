#include "frame/message_language.h"

namespace lorvane::frame {

// Until the language configuration is wired, every message is English.
int32_t MessageLanguage() { return 1; }

}  // namespace lorvane::frame
