// range_frame: rectangle arithmetic on worksheet coordinates. A frame is a block of cells by its first
// row and column and its row and column counts; the object is also a list of frames, itself element 1.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "lorvane/object.h"
#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::frames {

inline constexpr char16_t kRangeFrameClassName[] = u"range_frame";

class RangeFrame final : public Object {
 public:
  ~RangeFrame() override;
  String type_name() const override { return kRangeFrameClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

  int32_t rowpos = 0;
  int32_t colpos = 0;
  int32_t nrows = 0;
  int32_t ncols = 0;

  // Takes the fields from the first area of a host cell block.
  RangeFrame& get_frame(const Variant& src);
  // The block of worksheet `sh` this frame covers (the host fails for a frame that does not exist).
  Variant rn(const Variant& sh) const;
  bool exists() const noexcept { return rowpos > 0 && colpos > 0 && nrows > 0 && ncols > 0; }
  void clear1() noexcept { rowpos = colpos = nrows = ncols = 0; }
  void copy1(const RangeFrame& x) noexcept;
  void append1(const RangeFrame& x, bool check = false);
  void intersect(const RangeFrame& A);
  // This list becomes A minus B: up to four pieces (Callers test each with exists()).
  void subtract(const RangeFrame& A, const RangeFrame& B);
  void comprise(const RangeFrame& A);
  bool overlaps(const RangeFrame& A) const;
  bool includes(const RangeFrame& A) const;

  int32_t size() const noexcept { return size_; }
  // Element i (i <= 1 is this object); the list grows to i when needed.
  Ref<RangeFrame> el(int32_t i = 1);
  Ref<RangeFrame> last() { return el(size()); }
  // Stores element i; i < 2 is ignored.
  void set_el(int32_t i, Ref<RangeFrame> frame);
  void resize(int32_t new_size = 1);

 private:
  // Element i without taking a reference, so that frames living on the stack can use the list too.
  RangeFrame* element(int32_t i);
  // Elements 2..size_ by index; a slot stays absent until first accessed, so a large list costs only the
  // elements in use.
  std::map<int32_t, Ref<RangeFrame>> more_;
  int32_t size_ = 1;
};

}  // namespace lorvane::frames
