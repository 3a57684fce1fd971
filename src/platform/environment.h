// Environment variables, as expandable registry strings use them.
#pragma once

#include <optional>

#include "lorvane/string.h"

namespace lorvane::platform {

// The value of an environment variable; nullopt when it is not defined.
std::optional<String> environment_variable(StringView name);

// Replaces every name enclosed between two "%", together with the two "%", by the value of the
// environment variable of that name (an undefined variable gives the empty text). A "%" without a
// closing "%" and everything after it are copied unchanged.
String expand_environment_strings(StringView text);

}  // namespace lorvane::platform
