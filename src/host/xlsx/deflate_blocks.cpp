#include "host/xlsx/deflate_blocks.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace lorvane::host::xlsx {

namespace {

// One compressor per thread, reset for each block: its state is a few hundred KB, which a save of many
// small parts would otherwise allocate and fault in again for each of them.
struct Deflater {
  z_stream z{};
  bool ready = false;
  ~Deflater() {
    if (ready) deflateEnd(&z);
  }
  z_stream& fresh() {
    if (!ready) {
      if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
      ready = true;
    } else if (deflateReset(&z) != Z_OK) {
      throw std::runtime_error("deflate could not start again");
    }
    return z;
  }
};

}  // namespace

DeflatedBlock deflate_block(std::string_view data, std::string_view primer, bool last) {
  thread_local Deflater deflater;
  z_stream& z = deflater.fresh();
  if (primer.size() > kDeflateWindow) primer = primer.substr(primer.size() - kDeflateWindow);
  if (!primer.empty() &&
      deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(primer.data()), uInt(primer.size())) != Z_OK)
    throw std::runtime_error("deflate refused its dictionary");
  DeflatedBlock b;
  b.size = data.size();
  // Markup shrinks several times over: start from a fraction of the input and grow when needed, so that
  // the blocks waiting to be written do not hold their inputs' size again.
  b.bytes.resize(data.size() / 4 + 256);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(b.bytes.data());
  z.avail_out = uInt(b.bytes.size());
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  for (;;) {
    const int rc = deflate(&z, flush);
    if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
    // A sync flush is complete when it left room in the output; the last block when the stream ended.
    if (last ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0)) break;
    const size_t used = b.bytes.size() - z.avail_out;
    b.bytes.resize(b.bytes.size() * 2);
    z.next_out = reinterpret_cast<Bytef*>(b.bytes.data() + used);
    z.avail_out = uInt(b.bytes.size() - used);
  }
  b.bytes.resize(b.bytes.size() - z.avail_out);
  if (b.bytes.capacity() > b.bytes.size() + b.bytes.size() / 4 + 4096) b.bytes.shrink_to_fit();
  b.crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
  return b;
}

uint64_t DeflatedRun::size() const noexcept {
  uint64_t n = 0;
  for (const DeflatedBlock& b : blocks) n += b.size;
  return n;
}

uint32_t DeflatedRun::crc() const noexcept {
  uLong crc = 0;
  for (const DeflatedBlock& b : blocks) crc = crc32_combine(crc, b.crc, z_off_t(b.size));
  return uint32_t(crc);
}

void DeflatedRun::append(std::string_view data) {
  for (size_t at = 0; at < data.size(); at += kDeflateBlock) {
    const size_t n = std::min(kDeflateBlock, data.size() - at);
    blocks.push_back(deflate_block(data.substr(at, n), data.substr(0, at), false));
  }
}

}  // namespace lorvane::host::xlsx
