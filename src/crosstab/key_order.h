// The order of the keys of one level of an axis. Natural order: numbers by value when every key of the
// level reads as a number, dates and times chronologically when every key reads as one, otherwise texts
// in the host's collation (case-insensitive, an accented letter after its base letter); the empty key
// last in every order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lorvane/variant.h"

namespace lorvane::crosstab {

enum class KeyOrder : uint8_t { Ascending, Descending, FirstSeen };

// Reads "asc", "desc", "first-seen"; false for another word.
bool parse_key_order(const std::string& word, KeyOrder& out);

// The rank of each key of a level (values[0] is the empty key; the others in the order first met), so
// that ranks ascend in the order asked for. `ranks`, when given, orders the keys instead of their texts
// (derived keys: weekdays, ranges).
std::vector<uint32_t> level_ranks(const std::vector<Variant>& values, const std::vector<double>* ranks,
                                  KeyOrder order);

}  // namespace lorvane::crosstab
