/*
 * Keeps values under case-folded names; find and store must fold alike, or a stored name would not
 * be found again.
 */
#include "tables/field_name_cache.h"

#include "runtime/convert.h"

namespace lorvane::tables {

std::optional<Variant> FieldNameCache::find(StringView name) const {
  if (!enabled_ || !map_) return std::nullopt;
  auto it = map_->find(runtime::fold_case(name));
  if (it == map_->end()) return std::nullopt;
  return it->second;
}

void FieldNameCache::store(StringView name, const Variant& value) {
  if (!enabled_) return;
  if (!map_) map_ = std::make_unique<std::unordered_map<String, Variant>>();
  (*map_)[runtime::fold_case(name)] = value;
}

void FieldNameCache::clear() noexcept {
  // Empties the map but keeps it allocated, and does so for a disabled cache too.
  if (map_) map_->clear();
}

}  // namespace lorvane::tables
