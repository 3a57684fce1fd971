// Raw deflate in independent blocks that join into one stream: each block ends on a byte boundary (a
// sync flush) and only the last one ends the stream, so blocks made on separate threads, in any order,
// are written one after the other. A block primed with the 32 KB before it compresses as if the stream
// had run on; one that is not is as valid, a little larger.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lorvane::host::xlsx {

// Input bytes of one block where a part is cut for several threads.
inline constexpr size_t kDeflateBlock = size_t(512) << 10;
// How far back deflate looks: what a block is primed with.
inline constexpr size_t kDeflateWindow = size_t(32) << 10;

struct DeflatedBlock {
  std::string bytes;  // raw deflate data
  uint32_t crc = 0;   // CRC-32 of the input
  uint64_t size = 0;  // input bytes
};

// Deflates `data`, primed with `primer` (up to its last 32 KB); `last` ends the stream. Throws
// std::bad_alloc or std::runtime_error.
DeflatedBlock deflate_block(std::string_view data, std::string_view primer, bool last);

// A run of deflated blocks standing for bytes never held whole (a sheet's cells, written band by band).
struct DeflatedRun {
  std::vector<DeflatedBlock> blocks;  // none of them ends the stream
  uint64_t size() const noexcept;
  uint32_t crc() const noexcept;  // of the whole run's input
  // Deflates `data` onto the end of the run, cut into blocks, each primed by the bytes before it in
  // `data` (the first by nothing).
  void append(std::string_view data);
};

}  // namespace lorvane::host::xlsx
