// How lookups and criteria find a value: exact matches with the wildcards "*", "?" and "~" for texts,
// and the order that sorted lookups follow.
#pragma once

#include <optional>

#include "lorvane/variant.h"

namespace lorvane::host {

// Case-insensitive; "*" any run, "?" one character, "~" takes the next character as written.
bool wildcard_match(StringView text, StringView pattern);
// A cell equals the wanted value: same kind, texts in the collation (with wildcards when `wild`),
// numbers to 15 digits.
bool lookup_equal(const Variant& cell, const Variant& want, bool wild);
// -1, 0, 1 of a cell against the wanted value when both are of one kind (numbers, texts, logicals);
// nullopt for blanks, errors and other kinds, which sorted lookups pass over.
std::optional<int> lookup_order(const Variant& cell, const Variant& want);

}  // namespace lorvane::host
