#include "lorvane/arguments.h"

#include "lorvane/array.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane {

namespace {

constexpr uint16_t kArrayFlag = kVarTypeArrayFlag;

bool valid_scalar(uint16_t t) noexcept {
  switch (static_cast<VarType>(t)) {
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Date:
    case VarType::String:
    case VarType::Object:
    case VarType::Error:
    case VarType::Boolean:
    case VarType::Decimal:
    case VarType::Byte:
      return true;
    default:
      return false;
  }
}

// Whether `v` is a value a variable declared `declared` can hold as it is.
bool holds_declared(const Variant& v, uint16_t declared) noexcept {
  if (declared & kArrayFlag)
    return v.is_array() && uint16_t(v.array().element_type()) == (declared & ~kArrayFlag);
  return !v.is_array() && uint16_t(v.type()) == declared;
}

// `value` as the variable declared `declared` would hold it after an assignment.
Variant converted_for(const Variant& value, uint16_t declared) {
  // Arrays are matched on element type and not converted element by element: a Long array offered
  // to an Integer array variable raises a type mismatch.
  if (declared & kArrayFlag) {
    if (!holds_declared(value, declared)) runtime::raise_runtime_error(runtime::kTypeMismatch);
    return value;
  }
  if (value.is_array()) runtime::raise_runtime_error(runtime::kTypeMismatch);
  return runtime::coerce(value, static_cast<VarType>(declared));
}

Variant empty_of(uint16_t declared) {
  if (declared & kArrayFlag) return Variant(Array(static_cast<VarType>(declared & ~kArrayFlag)));
  return neutral_value(static_cast<VarType>(declared));
}

void settle_one(ArgRef a) {
  if (a.typed() && !holds_declared(a.value(), a.declared_type()))
    a.variable() = converted_for(a.value(), a.declared_type());
}

void settle_one_quietly(ArgRef a) noexcept {
  if (!a.typed() || holds_declared(a.value(), a.declared_type())) return;
  try {
    a.variable() = converted_for(a.value(), a.declared_type());
  } catch (...) {
    // The value does not convert, so the neutral value of the declared type takes its place and
    // the variable still matches its declaration.
    try {
      a.variable() = empty_of(a.declared_type());
    } catch (...) {
      a.variable().clear();  // out of memory for an unallocated array: nothing else is left to do
    }
  }
}

}  // namespace

bool valid_declared_type(uint16_t declared) noexcept {
  if (declared & kArrayFlag) {
    const uint16_t e = declared & ~kArrayFlag;
    return e == kDeclaredVariant || valid_scalar(e);
  }
  return valid_scalar(declared) || declared == kDeclaredVariant;
}

void ArgRef::assign(const Variant& value) const {
  if (!typed()) {
    *variable_ = value;
    return;
  }
  *variable_ = converted_for(value, declared_);
}

void ArgRef::assign(Variant&& value) const {
  if (!typed()) {
    *variable_ = std::move(value);
    return;
  }
  if (holds_declared(value, declared_)) {
    *variable_ = std::move(value);
    return;
  }
  *variable_ = converted_for(value, declared_);
}

void ArgRef::clear() const {
  if (!typed()) {
    variable_->clear();
    return;
  }
  // Erasing in place lets a fixed array keep its bounds and only reset its elements; replacing the
  // variable would lose them.
  if (typed_array() && variable_->is_array()) {
    variable_->array_mut().erase();
    return;
  }
  *variable_ = empty_of(declared_);
}

ArgRef typed_variable(Variant& variable, uint16_t declared) {
  if (!valid_declared_type(declared)) runtime::raise_runtime_error(runtime::kInvalidProcedureCall);
  // A variable declared as Variant can hold anything, so its reference stays untyped and the
  // settle passes skip it.
  if (declared == kDeclaredVariant) return ArgRef(variable);
  if (!holds_declared(variable, declared)) {
    // An Empty variable starts at the neutral value of its type; any other mismatch is converted
    // or raises.
    variable = variable.is_empty() ? empty_of(declared) : converted_for(variable, declared);
  }
  return ArgRef(variable, declared, true);
}

void Arguments::settle_each() const {
  for (size_t i = 0; i < positional_.size(); ++i) settle_one(positional_[i]);
  for (size_t i = 0; i < named_.size(); ++i) settle_one(named_[i].arg);
}

void Arguments::settle_each_quietly() const noexcept {
  for (size_t i = 0; i < positional_.size(); ++i) settle_one_quietly(positional_[i]);
  for (size_t i = 0; i < named_.size(); ++i) settle_one_quietly(named_[i].arg);
}

}  // namespace lorvane
