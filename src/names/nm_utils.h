// nm_utils: small operations on the host's defined names.
#pragma once

#include <cstdint>

#include "lorvane/object.h"
#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::names {

inline constexpr char16_t kNmUtilsClassName[] = u"nm_utils";

// The scope of a name.
enum nm_utils_ENameType : int32_t {
  nm_utilsNTLocal = 0,
  nm_utilsNTGlobal = 1,
  nm_utilsNTAny = 2,
};

enum nm_utils_ENameExists : int32_t {
  nm_utilsNEAbsent = 0,
  nm_utilsNEExists = 1,
  nm_utilsNEScalarEqual = 2,
};

class NmUtils final : public Object {
 public:
  String type_name() const override { return kNmUtilsClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

  // The cell block a name designates, or Nothing; never raises. `sheet`, `book` and `appl` may be
  // Variant::missing(); without `appl` the library-wide host application is used.
  Variant RnByName(StringView namestr, const Variant& sheet, const Variant& book, const Variant& appl);
  // Never raises: a failure leaves the answer reached so far.
  nm_utils_ENameExists NameExists(const Variant& sh, StringView namestr, int32_t locality,
                                  const Variant& scalar_value);
  Variant ValByName(const Variant& sh, StringView namestr, int32_t locality);
  void EditName(StringView namestr, const Variant& destination, bool local_name, const Variant& refers_to);
  Variant x_Scalar(const Variant& x);
  static String sh_prefix(StringView prefix, StringView address);
};

}  // namespace lorvane::names
