// Counts of the host members called on the live host, by class and member, for the benchmarks: each is
// one to a few round trips to the office.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "lorvane/string.h"

namespace lorvane::livehost {

void set_call_counting(bool on);
void count_host_call(StringView class_name, StringView member);
// The counts since the last take ("Range.Value" -> n), then starts again from zero.
std::map<std::string, int64_t> take_call_counts();

}  // namespace lorvane::livehost
