/*
 * Composes an automation error's what_ text once, in the constructor, as "source: description
 * (number)".
 */
#include "lorvane/error.h"

#include <utility>

namespace lorvane {

AutomationError::AutomationError(int32_t number, String source, String description)
    : number_(number), source_(std::move(source)), description_(std::move(description)) {
  // Reads the members, because the parameters have been moved from.
  what_ = utf8(source_) + ": " + utf8(description_) + " (" + std::to_string(number_) + ")";
}

}  // namespace lorvane
