/*
 * Composes the text of companion errors and throws them as AutomationError.
 */
#include "companion/korvo_error.h"

namespace lorvane::companion {

void raise_korvo(KorvoErrc code, StringView class_name, StringView member, StringView text) {
  String description(class_name);
  if (!member.empty()) {
    description += u'.';
    description += member;
  }
  description += u": ";
  description += text;
  throw AutomationError(korvo_error_number(code), String(class_name), std::move(description));
}

String decimal_text(int64_t n) {
  // std::to_string yields only ASCII digits and a minus sign, so each char widens to one character
  // of the String.
  std::string s = std::to_string(n);
  return String(s.begin(), s.end());
}

}  // namespace lorvane::companion
