// The automation variant: a small tagged value with value semantics. Strings and arrays are shared
// between copies and copied on write; objects are reference counted.
#pragma once

#include <cstdint>
#include <utility>

#include "lorvane/string.h"

namespace lorvane {

class Object;
class Array;
namespace detail {
struct StringRep;
struct ArrayRep;
}  // namespace detail

// VarType codes as the automation runtime reports them.
enum class VarType : uint16_t {
  Empty = 0,
  Null = 1,
  Integer = 2,
  Long = 3,
  Single = 4,
  Double = 5,
  Currency = 6,
  Date = 7,
  String = 8,
  Object = 9,
  Error = 10,
  Boolean = 11,
  Variant = 12,
  DataObject = 13,
  Decimal = 14,
  Byte = 17,
};

// Added to the element type's code for an array (vbArray).
inline constexpr uint16_t kVarTypeArrayFlag = 0x2000;

// DISP_E_PARAMNOTFOUND: the error value that marks an omitted optional argument.
inline constexpr int32_t kMissingArgumentScode = static_cast<int32_t>(0x80020004u);

// Currency: a 64-bit integer scaled by 10,000.
struct Currency {
  int64_t scaled = 0;
  friend bool operator==(Currency, Currency) = default;
};

// Decimal: a 96-bit unsigned magnitude, a power-of-ten scale (0..28) and a sign.
struct Decimal {
  uint8_t scale = 0;
  bool negative = false;
  uint32_t hi = 0;  // bits 64..95 of the magnitude
  uint64_t lo = 0;  // bits 0..63 of the magnitude
  friend bool operator==(const Decimal&, const Decimal&) = default;
};

// A date is held as the automation runtime holds it: days since 1899-12-30, fraction = time of day.
struct Date {
  double serial = 0;
  friend bool operator==(Date, Date) = default;
};

// An error value (CVErr): a 32-bit code.
struct ErrorValue {
  int32_t scode = 0;
  friend bool operator==(ErrorValue, ErrorValue) = default;
};

class Variant {
 public:
  Variant() noexcept : vt_(static_cast<uint16_t>(VarType::Empty)) { u_.i8 = 0; }
  Variant(const Variant& other) noexcept;
  Variant(Variant&& other) noexcept
      : vt_(other.vt_),
        dec_scale_(other.dec_scale_),
        dec_sign_(other.dec_sign_),
        dec_hi_(other.dec_hi_),
        u_(other.u_) {
    other.vt_ = tag(VarType::Empty);
    other.u_.i8 = 0;
  }
  Variant& operator=(const Variant& other) noexcept {
    // Numbers, dates, booleans and the like are copied as they stand; only texts, arrays and objects
    // need their holders counted.
    if (holds_reference() || other.holds_reference()) return assign_counted(other);
    vt_ = other.vt_;
    dec_scale_ = other.dec_scale_;
    dec_sign_ = other.dec_sign_;
    dec_hi_ = other.dec_hi_;
    u_ = other.u_;
    return *this;
  }
  Variant& operator=(Variant&& other) noexcept {
    if (this != &other) {
      if (holds_reference()) clear();
      vt_ = other.vt_;
      dec_scale_ = other.dec_scale_;
      dec_sign_ = other.dec_sign_;
      dec_hi_ = other.dec_hi_;
      u_ = other.u_;
      other.vt_ = tag(VarType::Empty);
      other.u_.i8 = 0;
    }
    return *this;
  }
  // Only texts, arrays and objects hold something to release; the rest end here without a call.
  ~Variant() {
    if (holds_reference()) clear();
  }

  // Typed construction. Plain `int` makes a Long, as literal numbers in client code usually mean.
  Variant(int16_t v) noexcept : vt_(tag(VarType::Integer)) {
    u_.i8 = 0;
    u_.i2 = v;
  }
  Variant(int32_t v) noexcept : vt_(tag(VarType::Long)) {
    u_.i8 = 0;
    u_.i4 = v;
  }
  Variant(float v) noexcept : vt_(tag(VarType::Single)) {
    u_.i8 = 0;
    u_.r4 = v;
  }
  Variant(double v) noexcept : vt_(tag(VarType::Double)) { u_.r8 = v; }
  Variant(bool v) noexcept : vt_(tag(VarType::Boolean)) {
    u_.i8 = 0;
    u_.b = v ? -1 : 0;
  }
  Variant(uint8_t v) noexcept : vt_(tag(VarType::Byte)) {
    u_.i8 = 0;
    u_.ui1 = v;
  }
  Variant(Currency v) noexcept : vt_(tag(VarType::Currency)) { u_.i8 = v.scaled; }
  Variant(Date v) noexcept : vt_(tag(VarType::Date)) { u_.r8 = v.serial; }
  Variant(ErrorValue v) noexcept : vt_(tag(VarType::Error)) {
    u_.i8 = 0;
    u_.i4 = v.scode;
  }
  Variant(const Decimal& v) noexcept;
  Variant(String v);
  Variant(StringView v) : Variant(String(v)) {}
  Variant(const char16_t* v) : Variant(String(v)) {}
  // An object reference; a null pointer is Nothing (VarType Object, no object).
  Variant(Object* object) noexcept;
  Variant(const Array& array) noexcept;
  Variant(Array&& array) noexcept;
  Variant(const char*) = delete;  // texts are UTF-16: write u"..."

  static Variant null() noexcept {
    Variant v;
    v.vt_ = tag(VarType::Null);
    return v;
  }
  static Variant nothing() noexcept { return Variant(static_cast<Object*>(nullptr)); }
  // The marker for an omitted optional argument (an Error value with DISP_E_PARAMNOTFOUND).
  static Variant missing() noexcept { return Variant(ErrorValue{kMissingArgumentScode}); }

  // The VarType code including the array flag, as VarType() of the runtime reports it.
  uint16_t var_type_code() const noexcept { return vt_; }
  // The scalar type, or the element type of an array.
  VarType type() const noexcept { return static_cast<VarType>(vt_ & ~kVarTypeArrayFlag); }
  bool is_array() const noexcept { return (vt_ & kVarTypeArrayFlag) != 0; }

  bool is(VarType t) const noexcept { return !is_array() && type() == t; }
  bool is_empty() const noexcept { return vt_ == tag(VarType::Empty); }
  bool is_null() const noexcept { return vt_ == tag(VarType::Null); }
  bool is_string() const noexcept { return vt_ == tag(VarType::String); }
  bool is_object() const noexcept { return vt_ == tag(VarType::Object); }
  bool is_nothing() const noexcept { return is_object() && u_.obj == nullptr; }
  bool is_error() const noexcept { return vt_ == tag(VarType::Error); }
  bool is_missing() const noexcept { return is_error() && u_.i4 == kMissingArgumentScode; }
  // Integer, Long, Single, Double, Currency, Decimal or Byte (not Boolean, not Date).
  bool is_number() const noexcept;

  // Raw accessors: valid only for the matching type (checked by assertion in debug builds).
  int16_t integer() const noexcept { return u_.i2; }
  int32_t long_value() const noexcept { return u_.i4; }
  float single() const noexcept { return u_.r4; }
  double double_value() const noexcept { return u_.r8; }
  bool boolean() const noexcept { return u_.b != 0; }
  uint8_t byte() const noexcept { return u_.ui1; }
  Currency currency() const noexcept { return Currency{u_.i8}; }
  Date date() const noexcept { return Date{u_.r8}; }
  ErrorValue error() const noexcept { return ErrorValue{u_.i4}; }
  Decimal decimal() const noexcept;
  const String& string() const noexcept;
  Object* object() const noexcept { return u_.obj; }
  const Array& array() const noexcept;
  // Mutable access to the array held here; detaches it from other holders first (copy on write).
  Array& array_mut();

  void clear() noexcept;
  void swap(Variant& other) noexcept;

  // Exact identity of type and value (strings by content, objects by identity, arrays element-wise).
  // This is not the runtime's "=" operator; conversions live in the runtime's conversion functions.
  friend bool same(const Variant& a, const Variant& b) noexcept;

 private:
  static constexpr uint16_t tag(VarType t) noexcept { return static_cast<uint16_t>(t); }
  bool holds_reference() const noexcept {
    return (vt_ & kVarTypeArrayFlag) != 0 || vt_ == tag(VarType::String) || vt_ == tag(VarType::Object);
  }
  void copy_from(const Variant& other) noexcept;
  Variant& assign_counted(const Variant& other) noexcept;

  uint16_t vt_;
  uint8_t dec_scale_ = 0;
  uint8_t dec_sign_ = 0;
  uint32_t dec_hi_ = 0;
  union {
    int64_t i8;
    int16_t i2;
    int32_t i4;
    float r4;
    double r8;
    int16_t b;
    uint8_t ui1;
    uint64_t ui8;
    detail::StringRep* str;
    detail::ArrayRep* arr;
    Object* obj;
  } u_;
};

static_assert(sizeof(Variant) == 16, "the variant stays as small as the automation variant");

inline void swap(Variant& a, Variant& b) noexcept {
  a.swap(b);
}

}  // namespace lorvane
