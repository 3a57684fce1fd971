// The table utilities' enumerations, as the type library names them.
#pragma once

#include <cstdint>

namespace lorvane::tables {

inline constexpr char16_t kRangeIteratorClassName[] = u"RangeIterator";
inline constexpr char16_t kRangeIteratorUtilsClassName[] = u"RangeIteratorUtils";
inline constexpr char16_t kRiuColumnClassName[] = u"riuColumn";
inline constexpr char16_t kRiuKeyClassName[] = u"riuKey";

// Which rows riuSize counts, relative to the iterator's position.
enum riuESizeType : int32_t {
  riuTableS = 0,
  riuUpperS = 1,
  riuUpperInclS = 2,
  riuLowerS = 3,
  riuLowerInclS = 4,
};

// Where riuCreateTable makes room for a table.
enum riuETableLocation : int32_t {
  riuTLColumns = 0,
  riuTLRows = 1,
  riuTLRectangle = 2,
  riuTLReserved = 3,
};

// The table utilities' result codes.
inline constexpr int32_t kRiuDone = 1;
inline constexpr int32_t kRiuRefused = 0;
inline constexpr int32_t kRiuNoRoom = -1;
inline constexpr int32_t kRiuNamingFailed = -2;

}  // namespace lorvane::tables
