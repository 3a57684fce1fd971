#include "report_render/range_batch.h"

#include "lorvane/dispatch.h"
#include "runtime/convert.h"

namespace lorvane::report_render {

namespace {

Variant union_of(const Variant& application, const Variant& a, const Variant& b) {
  return call(application, u"Union", {byval(a), byval(b)});
}
int32_t areas_count(const Variant& range) {
  return runtime::to_long(get(get(range, u"Areas"), u"Count"));
}

}  // namespace

void RangeBatch::add(const Variant& application, const Variant& range) {
  if (open_.is_empty()) {
    open_ = range;
    open_areas_ = 1;
    return;
  }
  open_ = union_of(application, open_, range);
  open_areas_ = areas_count(open_);
  if (open_areas_ >= kCloseAt) {
    list_.push_back(Entry{std::move(open_), open_areas_});
    open_ = Variant();
    open_areas_ = 0;
  }
}

void RangeBatch::finish(const Variant& application) {
  if (!open_.is_empty()) {
    // A single range added on its own may have several areas of its own.
    if (open_areas_ <= 1) open_areas_ = areas_count(open_);
    list_.push_back(Entry{std::move(open_), open_areas_});
    open_ = Variant();
    open_areas_ = 0;
  }
  // Merging from the front and putting the union at the back keeps the unions of similar size.
  while (list_.size() > 1) {
    Entry a = std::move(list_.front());
    list_.pop_front();
    Entry b = std::move(list_.front());
    list_.pop_front();
    if (int64_t(a.areas) + b.areas > kMergeLimit) {
      list_.push_front(std::move(b));
      list_.push_front(std::move(a));
      break;
    }
    Variant u = union_of(application, a.range, b.range);
    const int32_t n = areas_count(u);
    list_.push_back(Entry{std::move(u), n});
  }
}

}  // namespace lorvane::report_render
