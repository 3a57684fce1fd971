// The resolved field names of one iterator: a case-insensitive map from name to field value, made on
// first use. Keys are folded with the runtime's Unicode case folding, so Russian and English names alike
// compare without regard to case.
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>

#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::tables {

class FieldNameCache {
 public:
  bool enabled() const noexcept { return enabled_; }
  void set_enabled(bool on) noexcept { enabled_ = on; }
  // A disabled cache is neither read nor written.
  std::optional<Variant> find(StringView name) const;
  void store(StringView name, const Variant& value);
  void clear() noexcept;
  size_t size() const noexcept { return map_ ? map_->size() : 0; }

 private:
  bool enabled_ = true;
  std::unique_ptr<std::unordered_map<String, Variant>> map_;
};

}  // namespace lorvane::tables
