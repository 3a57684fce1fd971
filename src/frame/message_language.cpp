/*
 * Forwards the message-language question to the thread's shared configuration instance.
 */
#include "frame/message_language.h"

#include "frame/conf_lorvane.h"

namespace lorvane::frame {

int32_t MessageLanguage() {
  return conf_lorvane::shared_instance().MessageLanguage();
}

}  // namespace lorvane::frame
