/*
 * Builds the errors of the cross-table job: the kind picks the error number, and the message is
 * converted to UTF-16 for the automation base class.
 */
#include "crosstab/crosstab_error.h"

namespace lorvane::crosstab {

CrosstabError::CrosstabError(ErrorKind kind, const std::string& message)
    : AutomationError(kind == ErrorKind::Input ? kInputErrorNumber : kWorkErrorNumber, u"lorvane.crosstab",
                      utf16(message)),
      kind_(kind) {}

void raise_input(const std::string& message) {
  throw CrosstabError(ErrorKind::Input, message);
}

void raise_work(const std::string& message) {
  throw CrosstabError(ErrorKind::Work, message);
}

std::string quote_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // A quote is doubled, so a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace lorvane::crosstab
