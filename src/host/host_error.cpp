/*
 * Builds the one error shape the host reports, pairing a shared number and source with a given
 * text. The other raise functions only compose their text and throw through raise_host_error, so a
 * change there reaches them all.
 */
#include "host/host_error.h"

namespace lorvane::host {

AutomationError host_error(StringView description) {
  return AutomationError(kHostErrorNumber, kHostErrorSource, String(description));
}

void raise_host_error(StringView description) {
  throw host_error(description);
}

void raise_unable_to_set(StringView property, StringView class_name) {
  raise_host_error(u"Unable to set the " + String(property) + u" property of the " + String(class_name) +
                   u" class");
}

void raise_unable_to_get(StringView property, StringView class_name) {
  raise_host_error(u"Unable to get the " + String(property) + u" property of the " + String(class_name) +
                   u" class");
}

void raise_method_failed(StringView method, StringView class_name) {
  raise_host_error(String(method) + u" method of " + String(class_name) + u" class failed");
}

}  // namespace lorvane::host
