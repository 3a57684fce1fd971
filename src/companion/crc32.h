// CRC-32 (the IEEE polynomial, as zip and PNG use it) guarding line files against corruption.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lorvane::companion {

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0) noexcept;

}  // namespace lorvane::companion
