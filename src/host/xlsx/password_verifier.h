// What a protected sheet or workbook keeps of its password when it comes from a file: the file holds a
// verifier, never the password. Either the legacy 16-bit hash or an iterated SHA-512 hash with its salt.
#pragma once

#include <cstdint>
#include <string>

#include "lorvane/string.h"

namespace lorvane::host {

struct PasswordVerifier {
  bool present = false;
  bool legacy = false;
  uint16_t legacy_hash = 0;
  std::string algorithm, hash, salt;  // base64, as the file has them
  uint32_t spin_count = 0;

  // True when `password` gives this verifier.
  bool matches(StringView password) const;
  // A password the legacy hash accepts, so a writer that only takes passwords can keep the protection;
  // empty when the verifier is not a legacy one.
  String legacy_equivalent() const;
};

// The legacy 16-bit hash of a password (its characters taken as bytes, as the application does).
uint16_t legacy_password_hash(StringView password);

}  // namespace lorvane::host
