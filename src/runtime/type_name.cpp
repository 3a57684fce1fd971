/*
 * Names a variant's type as text or gives its numeric type code. type_name settles arrays and
 * objects first and leaves the rest to the lookup in scalar_word, while var_type passes on the
 * code the variant itself computes.
 */
#include "lorvane/array.h"
#include "lorvane/object.h"
#include "runtime/convert.h"

namespace lorvane::runtime {
namespace {

const char16_t* scalar_word(VarType t) {
  switch (t) {
    case VarType::Empty:
      return u"Empty";
    case VarType::Null:
      return u"Null";
    case VarType::Integer:
      return u"Integer";
    case VarType::Long:
      return u"Long";
    case VarType::Single:
      return u"Single";
    case VarType::Double:
      return u"Double";
    case VarType::Currency:
      return u"Currency";
    case VarType::Date:
      return u"Date";
    case VarType::String:
      return u"String";
    case VarType::Object:
      return u"Object";
    case VarType::Error:
      return u"Error";
    case VarType::Boolean:
      return u"Boolean";
    case VarType::Variant:
      return u"Variant";
    case VarType::DataObject:
      return u"Unknown";
    case VarType::Decimal:
      return u"Decimal";
    case VarType::Byte:
      return u"Byte";
  }
  // Reached by a tag that has no case above.
  return u"Unknown";
}

}  // namespace

String type_name(const Variant& v) {
  // An array is named after its element type, so an array of Long gives "Long()".
  if (v.is_array()) return String(scalar_word(v.type())) + u"()";
  // An object names its own class; a null pointer has no class to ask.
  if (v.is_object()) return v.object() ? v.object()->type_name() : String(u"Nothing");
  return scalar_word(v.type());
}

int32_t var_type(const Variant& v) {
  return v.var_type_code();
}

}  // namespace lorvane::runtime
