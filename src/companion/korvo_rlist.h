// korvo_rlist: an ordered list of ranges (any objects; host ranges in practice). Elements can be taken
// out by position and put back at a position (the front unless told otherwise).
#pragma once

#include <cstdint>
#include <vector>

#include "companion/companion_object.h"
#include "lorvane/variant.h"

namespace lorvane::companion {

class KorvoRangeList final : public CompanionObject {
 public:
  static constexpr char16_t kClassName[] = u"korvo_rlist";

  KorvoRangeList() = default;
  ~KorvoRangeList() override { release_values(items_); }

  // Appends; returns the new element's position. Error unless `range` holds an object.
  int32_t rl_add(const Variant& range);
  // Removes the element at position 1..count and returns it.
  Variant rl_take(int32_t position);
  // Inserts at position 1..count+1.
  void rl_put_back(const Variant& range, int32_t position = 1);
  // The first element, Nothing when the list is empty.
  Variant rl_first() const;
  const Variant& rl_item(int32_t position) const;
  int32_t rl_count() const noexcept { return static_cast<int32_t>(items_.size()); }
  void rl_clear() noexcept { release_values(items_); }
  const std::vector<Variant>& items() const noexcept { return items_; }

  String type_name() const override { return kClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;
  Ref<CompanionObject> new_empty() const override;
  void copy_contents(const CompanionObject& original, KorvoCopyContext& context) override;

 private:
  void check_range(const Variant& range, StringView member) const;
  size_t checked(int32_t position, size_t limit, StringView member) const;
  std::vector<Variant> items_;
};

}  // namespace lorvane::companion
