#include "livehost/live_error.h"

namespace lorvane::livehost {

void raise_host_error(StringView description) {
  throw AutomationError(kHostErrorNumber, kHostErrorSource, String(description));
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

void raise_unsupported(StringView member, StringView class_name) {
  raise_host_error(String(member) + u" of the " + String(class_name) +
                   u" class is not available on a LibreOffice document");
}

void raise_office_failure(StringView member, StringView class_name, StringView office_message) {
  String d = String(member) + u" of the " + String(class_name) + u" class failed";
  if (!office_message.empty()) d += u": " + String(office_message);
  raise_host_error(d);
}

}  // namespace lorvane::livehost
