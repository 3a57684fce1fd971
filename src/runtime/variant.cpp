#include "lorvane/variant.h"

#include <cassert>

#include "lorvane/array.h"
#include "lorvane/object.h"
#include "runtime/reps.h"

namespace lorvane {

namespace {
constexpr uint16_t kStringTag = static_cast<uint16_t>(VarType::String);
constexpr uint16_t kObjectTag = static_cast<uint16_t>(VarType::Object);
constexpr uint16_t kDecimalTag = static_cast<uint16_t>(VarType::Decimal);

const String& empty_string() {
  static const String s;
  return s;
}
}  // namespace

// array() and array_mut() view the pointer in u_.arr in place as an Array, which needs both to
// have the same size.
static_assert(sizeof(Array) == sizeof(void*), "an array handle is one pointer");

Variant::Variant(const Decimal& v) noexcept : vt_(kDecimalTag) {
  dec_scale_ = v.scale;
  // The sign is kept as bit 0x80, which decimal() tests to get it back.
  dec_sign_ = v.negative ? 0x80 : 0;
  dec_hi_ = v.hi;
  u_.ui8 = v.lo;
}

Variant::Variant(String v) : vt_(kStringTag) {
  u_.str = new detail::StringRep(std::move(v));
}

Variant::Variant(Object* object) noexcept : vt_(kObjectTag) {
  u_.obj = object;
  if (object) object->add_ref();
}

Variant::Variant(const Array& array) noexcept : Variant(Array(array)) {}

Variant::Variant(Array&& array) noexcept {
  // A handle without a rep becomes a new array of Variant, so that there is an element type to
  // read below.
  if (!array.rep_) array = Array(VarType::Variant);
  vt_ = static_cast<uint16_t>(static_cast<uint16_t>(array.rep_->element_type) | kVarTypeArrayFlag);
  // Takes over the handle's reference; the null left behind keeps the handle's destructor from
  // dropping it.
  u_.arr = std::exchange(array.rep_, nullptr);
}

Variant::Variant(const Variant& other) noexcept : vt_(tag(VarType::Empty)) {
  u_.i8 = 0;
  copy_from(other);
}

Variant& Variant::assign_counted(const Variant& other) noexcept {
  if (this != &other) {
    Variant copy(other);
    swap(copy);
  }
  return *this;
}

// Overwrites the fields without releasing what they held, so the target must own nothing, like the
// Empty one the copy constructor prepares.
void Variant::copy_from(const Variant& other) noexcept {
  vt_ = other.vt_;
  dec_scale_ = other.dec_scale_;
  dec_sign_ = other.dec_sign_;
  dec_hi_ = other.dec_hi_;
  u_ = other.u_;
  if (is_array()) {
    detail::add_ref(u_.arr);
  } else if (vt_ == kStringTag) {
    detail::add_ref(u_.str);
  } else if (vt_ == kObjectTag && u_.obj) {
    u_.obj->add_ref();
  }
}

void Variant::clear() noexcept {
  if (is_array()) {
    detail::release(u_.arr);
  } else if (vt_ == kStringTag) {
    detail::release(u_.str);
  } else if (vt_ == kObjectTag && u_.obj) {
    // Detach first: the object's destructor may touch this variant's owner.
    Object* o = u_.obj;
    u_.obj = nullptr;
    o->release();
  }
  // With the tag back at Empty, a second clear() finds nothing to release.
  vt_ = tag(VarType::Empty);
  dec_scale_ = dec_sign_ = 0;
  dec_hi_ = 0;
  u_.i8 = 0;
}

void Variant::swap(Variant& other) noexcept {
  std::swap(vt_, other.vt_);
  std::swap(dec_scale_, other.dec_scale_);
  std::swap(dec_sign_, other.dec_sign_);
  std::swap(dec_hi_, other.dec_hi_);
  std::swap(u_, other.u_);
}

bool Variant::is_number() const noexcept {
  // An array of Long would otherwise pass the switch by its element type.
  if (is_array()) return false;
  switch (type()) {
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Decimal:
    case VarType::Byte:
      return true;
    default:
      return false;
  }
}

Decimal Variant::decimal() const noexcept {
  return Decimal{dec_scale_, (dec_sign_ & 0x80) != 0, dec_hi_, u_.ui8};
}

const String& Variant::string() const noexcept {
  assert(vt_ == kStringTag);
  // Where asserts are compiled out, a variant of another type reads as the shared empty text
  // instead of having its bits followed as a pointer.
  return vt_ == kStringTag ? u_.str->text : empty_string();
}

const Array& Variant::array() const noexcept {
  assert(is_array());
  return *reinterpret_cast<const Array*>(&u_.arr);
}

Array& Variant::array_mut() {
  assert(is_array());
  Array& a = *reinterpret_cast<Array*>(&u_.arr);
  // The reference names u_.arr itself, so a rep that detach() puts into the handle is the one this
  // variant then holds.
  a.detach();
  return a;
}

// Compares without converting: an Integer 1 and a Long 1 differ by tag. Two Nulls are the same,
// objects compare by identity, and floating values use ==, so a NaN differs even from itself.
bool same(const Variant& a, const Variant& b) noexcept {
  if (a.vt_ != b.vt_) return false;
  if (a.is_array()) return same(a.array(), b.array());
  switch (a.type()) {
    case VarType::Empty:
    case VarType::Null:
      return true;
    case VarType::String:
      return a.u_.str == b.u_.str || a.u_.str->text == b.u_.str->text;
    case VarType::Object:
      return a.u_.obj == b.u_.obj;
    case VarType::Single:
      return a.u_.r4 == b.u_.r4;
    case VarType::Double:
    case VarType::Date:
      return a.u_.r8 == b.u_.r8;
    case VarType::Decimal:
      return a.decimal() == b.decimal();
    case VarType::Integer:
    case VarType::Boolean:
      return a.u_.i2 == b.u_.i2;
    case VarType::Byte:
      return a.u_.ui1 == b.u_.ui1;
    case VarType::Long:
    case VarType::Error:
      return a.u_.i4 == b.u_.i4;
    default:
      return a.u_.i8 == b.u_.i8;
  }
}

}  // namespace lorvane
