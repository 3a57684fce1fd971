/*
 * Implements the runtime's arrays as reference-counted handles with copy-on-write: copying an
 * Array shares one ArrayRep, and the methods that write elements call detach first so that other
 * holders keep their values. Elements lie in one flat vector with the first dimension varying
 * fastest, and offset_of turns subscripts into a position in it. Bounds and storage must agree in
 * size, so redim and redim_preserve check the bounds, resize the storage and only then store the
 * new bounds. A null rep_ reads as an unallocated Variant array.
 */
#include "lorvane/array.h"

#include <algorithm>
#include <limits>
#include <new>

#include "lorvane/object.h"
#include "runtime/convert.h"
#include "runtime/reps.h"
#include "runtime/runtime_error.h"

namespace lorvane {

using detail::ArrayRep;

namespace {

// Tests for overflow by division before multiplying, because the product itself could wrap. Counts
// above 2^31 are refused with the same error 7.
size_t element_count(const std::vector<ArrayBound>& bounds) {
  if (bounds.empty()) return 0;
  size_t n = 1;
  for (const auto& b : bounds) {
    int64_t c = b.count();
    if (c == 0) return 0;
    if (n > std::numeric_limits<size_t>::max() / static_cast<size_t>(c)) runtime::raise_runtime_error(7);
    n *= static_cast<size_t>(c);
  }
  if (n > (size_t(1) << 31)) runtime::raise_runtime_error(7);
  return n;
}

// An upper bound one below the lower is let through and makes an empty dimension: 0 To -1 passes,
// 0 To -2 raises.
void check_bounds(std::span<const ArrayBound> bounds) {
  if (bounds.empty() || bounds.size() > 60) runtime::raise_runtime_error(runtime::kSubscriptOutOfRange);
  for (const auto& b : bounds) {
    // An upper bound below the lower bound by more than one is the runtime's "Subscript out of range".
    if (int64_t(b.upper) < int64_t(b.lower) - 1) runtime::raise_runtime_error(runtime::kSubscriptOutOfRange);
  }
}

ArrayRep* new_rep(VarType element_type) {
  auto* rep = new ArrayRep;
  rep->element_type = element_type;
  return rep;
}

void fill_neutral(ArrayRep& rep, size_t from) {
  if (rep.element_type == VarType::Variant) return;  // Empty already
  Variant n = neutral_value(rep.element_type);
  for (size_t i = from; i < rep.data.size(); ++i) rep.data[i] = n;
}

// For bounds (1 To 3, 1 To 2), subscripts (2, 2) give 1 * 1 + 1 * 3 = 4, as the stride grows by
// each dimension's element count. The difference is taken in 64 bits because it can exceed the
// int32_t range.
size_t offset_of(const ArrayRep* rep, std::span<const int32_t> subscripts) {
  if (!rep || subscripts.size() != rep->bounds.size() || rep->bounds.empty())
    runtime::raise_runtime_error(runtime::kSubscriptOutOfRange);
  size_t offset = 0;
  size_t stride = 1;
  for (size_t d = 0; d < subscripts.size(); ++d) {
    const ArrayBound& b = rep->bounds[d];
    if (subscripts[d] < b.lower || subscripts[d] > b.upper)
      runtime::raise_runtime_error(runtime::kSubscriptOutOfRange);
    offset += static_cast<size_t>(int64_t(subscripts[d]) - b.lower) * stride;
    stride *= static_cast<size_t>(b.count());
  }
  return offset;
}

// Resizes the element storage; a refused allocation is the runtime's "Out of memory" (7).
void resize_storage(ArrayRep& rep, size_t n) {
  try {
    rep.data.resize(n);
  } catch (const std::bad_alloc&) {
    runtime::raise_runtime_error(runtime::kOutOfMemory);
  }
}

}  // namespace

Variant neutral_value(VarType element_type) {
  switch (element_type) {
    case VarType::Integer:
      return Variant(int16_t{0});
    case VarType::Long:
      return Variant(int32_t{0});
    case VarType::Single:
      return Variant(0.0f);
    case VarType::Double:
      return Variant(0.0);
    case VarType::Currency:
      return Variant(Currency{0});
    case VarType::Date:
      return Variant(Date{0});
    case VarType::String:
      return Variant(String());
    case VarType::Object:
      return Variant::nothing();
    case VarType::Error:
      return Variant(ErrorValue{0});
    case VarType::Boolean:
      return Variant(false);
    case VarType::Decimal:
      return Variant(Decimal{});
    case VarType::Byte:
      return Variant(uint8_t{0});
    default:
      return Variant();
  }
}

namespace detail {

void destroy(ArrayRep* r) noexcept {
  // While one release is freeing arrays, releases that its element destructors cause only queue theirs.
  thread_local bool freeing = false;
  thread_local ArrayRep* pending = nullptr;
  r->next_pending = pending;
  pending = r;
  if (freeing) return;
  freeing = true;
  // Deleting an array may push arrays held in its elements onto the list, so the head is read
  // again on every pass. Each entry is unlinked before its delete, and nested arrays are freed by
  // this loop instead of by recursion.
  while (pending) {
    ArrayRep* next = pending;
    pending = next->next_pending;
    delete next;
  }
  freeing = false;
}

}  // namespace detail

Array::Array(VarType element_type) : rep_(new_rep(element_type)) {}

Array::Array(VarType element_type, std::span<const ArrayBound> bounds) : rep_(new_rep(element_type)) {
  // The destructor does not run when this constructor throws, so the rep has to be released here.
  try {
    redim(bounds);
  } catch (...) {
    detail::release(rep_);
    rep_ = nullptr;
    throw;
  }
}

Array Array::vector(VarType element_type, int32_t lower, int32_t upper) {
  return Array(element_type, {ArrayBound{lower, upper}});
}

Array Array::matrix(VarType element_type, int32_t lower1, int32_t upper1, int32_t lower2, int32_t upper2) {
  return Array(element_type, {ArrayBound{lower1, upper1}, ArrayBound{lower2, upper2}});
}

Array Array::of(std::initializer_list<Variant> values, int32_t lower) {
  // An empty list gives an upper bound of lower - 1, which is an array of no elements.
  Array a(VarType::Variant, {ArrayBound{lower, lower + static_cast<int32_t>(values.size()) - 1}});
  std::copy(values.begin(), values.end(), a.rep_->data.begin());
  return a;
}

Array::Array(const Array& other) noexcept : rep_(other.rep_) {
  if (rep_) detail::add_ref(rep_);
}

Array& Array::operator=(const Array& other) noexcept {
  // Taking the copy first holds a reference to the other rep before this one is dropped, which
  // also covers self-assignment.
  Array copy(other);
  std::swap(rep_, copy.rep_);
  return *this;
}

Array& Array::operator=(Array&& other) noexcept {
  if (this != &other) {
    if (rep_) detail::release(rep_);
    rep_ = std::exchange(other.rep_, nullptr);
  }
  return *this;
}

Array::~Array() {
  if (rep_) detail::release(rep_);
}

// Has to run before a write to the rep. A sole owner keeps its storage, a shared rep is copied,
// and a null handle gets an empty Variant rep, so rep_ is not null afterwards.
void Array::detach() {
  if (!rep_) {
    rep_ = new_rep(VarType::Variant);
    return;
  }
  if (rep_->refs.load(std::memory_order_acquire) == 1) return;
  auto* copy = new ArrayRep;
  copy->element_type = rep_->element_type;
  copy->fixed = rep_->fixed;
  copy->bounds = rep_->bounds;
  copy->data = rep_->data;
  detail::release(rep_);
  rep_ = copy;
}

VarType Array::element_type() const noexcept {
  return rep_ ? rep_->element_type : VarType::Variant;
}
int Array::dims() const noexcept {
  return rep_ ? static_cast<int>(rep_->bounds.size()) : 0;
}

ArrayBound Array::bound(int dim) const {
  if (dim < 1 || dim > dims()) runtime::raise_runtime_error(runtime::kSubscriptOutOfRange);
  return rep_->bounds[static_cast<size_t>(dim - 1)];
}
int32_t Array::lbound(int dim) const {
  return bound(dim).lower;
}
int32_t Array::ubound(int dim) const {
  return bound(dim).upper;
}
std::vector<ArrayBound> Array::bounds() const {
  return rep_ ? rep_->bounds : std::vector<ArrayBound>{};
}
size_t Array::size() const noexcept {
  return rep_ ? rep_->data.size() : 0;
}
bool Array::fixed() const noexcept {
  return rep_ && rep_->fixed;
}

void Array::set_fixed(bool fixed) {
  detach();
  rep_->fixed = fixed;
}

const Variant& Array::at(std::span<const int32_t> subscripts) const {
  size_t offset = offset_of(rep_, subscripts);  // first: it refuses an unallocated array
  return rep_->data[offset];
}

void Array::put(std::span<const int32_t> subscripts, const Variant& value) {
  // Resolved before detach, so a wrong subscript raises without copying shared storage.
  size_t offset = offset_of(rep_, subscripts);
  detach();
  if (rep_->element_type == VarType::Variant) {
    rep_->data[offset] = value;
  } else {
    rep_->data[offset] = runtime::coerce(value, rep_->element_type);
  }
}

// Hands out the element itself, so a write through it skips the conversion that put applies to
// typed arrays.
Variant& Array::ref(std::span<const int32_t> subscripts) {
  size_t offset = offset_of(rep_, subscripts);
  detach();
  return rep_->data[offset];
}

const Variant* Array::data() const noexcept {
  return rep_ ? rep_->data.data() : nullptr;
}

Variant* Array::mutable_data() {
  detach();
  return rep_->data.data();
}

void Array::redim(std::span<const ArrayBound> bounds) {
  check_bounds(bounds);
  if (fixed()) runtime::raise_runtime_error(runtime::kArrayFixedOrLocked);
  std::vector<ArrayBound> nb(bounds.begin(), bounds.end());
  size_t n = element_count(nb);
  // Read before the rep may be released, so that a new one keeps the element type.
  VarType et = element_type();
  if (rep_ && rep_->refs.load(std::memory_order_acquire) == 1) {
    rep_->data.clear();
  } else {
    if (rep_) detail::release(rep_);
    rep_ = new_rep(et);
  }
  rep_->bounds.clear();  // unallocated should the storage be refused
  resize_storage(*rep_, n);
  rep_->bounds = std::move(nb);
  fill_neutral(*rep_, 0);
}

void Array::redim_preserve(std::span<const ArrayBound> bounds) {
  if (!allocated()) {
    redim(bounds);
    return;
  }
  check_bounds(bounds);
  if (fixed()) runtime::raise_runtime_error(runtime::kArrayFixedOrLocked);
  if (bounds.size() != rep_->bounds.size()) runtime::raise_runtime_error(runtime::kSubscriptOutOfRange);
  // Only the last dimension may change, because elements then keep their offsets: growing (1 To 2,
  // 1 To 2) to (1 To 2, 1 To 3) leaves offsets 0 to 3 alone and adds 4 and 5.
  for (size_t d = 0; d + 1 < bounds.size(); ++d) {
    if (bounds[d] != rep_->bounds[d]) runtime::raise_runtime_error(runtime::kSubscriptOutOfRange);
  }
  // The last dimension may also move its lower bound: the elements keep their places in storage, so their
  // subscripts shift with it, as the runtime's preserving ReDim does.
  std::vector<ArrayBound> nb(bounds.begin(), bounds.end());
  size_t n = element_count(nb);
  detach();
  size_t old = rep_->data.size();
  resize_storage(*rep_, n);
  rep_->bounds = std::move(nb);
  if (n > old) fill_neutral(*rep_, old);
}

void Array::erase() {
  if (!rep_) return;
  if (rep_->fixed) {
    detach();
    // Clearing matters for Variant elements, which fill_neutral leaves as they are.
    for (auto& v : rep_->data) v.clear();
    fill_neutral(*rep_, 0);
    return;
  }
  // An array that is not fixed loses its bounds and elements but keeps its element type.
  VarType et = element_type();
  detail::release(rep_);
  rep_ = new_rep(et);
}

Array Array::clone() const {
  if (!rep_) return Array();
  // Owned by the result from the start, so a failure part way frees what was copied.
  Array result(new ArrayRep);
  ArrayRep* copy = result.rep_;
  copy->element_type = rep_->element_type;
  copy->fixed = rep_->fixed;
  copy->bounds = rep_->bounds;
  copy->data.reserve(rep_->data.size());
  for (const auto& v : rep_->data) {
    // Arrays nested in elements are cloned recursively, where detach would merely copy the
    // Variants that hold them.
    copy->data.push_back(v.is_array() ? Variant(v.array().clone()) : v);
  }
  return result;
}

// Two handles on one rep are the same without a look at the elements; otherwise type, bounds and
// then the elements in storage order must match. The fixed flag plays no part.
bool same(const Array& a, const Array& b) noexcept {
  if (a.rep_ == b.rep_) return true;
  if (a.element_type() != b.element_type() || a.bounds() != b.bounds()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!same(a.linear(i), b.linear(i))) return false;
  }
  return true;
}

}  // namespace lorvane
