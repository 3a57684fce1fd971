// rm_utils: the stateless range utilities: formatting, range creation, reading and writing cells.
#pragma once

#include <cstdint>

#include "lorvane/object.h"
#include "lorvane/string.h"
#include "lorvane/variant.h"
#include "ranges/range_creation.h"
#include "ranges/rm_utils_enums.h"

namespace lorvane::ranges {

// There are two ways in: C++ callers use the typed methods directly, while callers that know a
// member only by its name go through invoke, which prepares the arguments and ends in the same
// methods. The class declares no data members, so nothing carries over from one call to the next.
class RmUtils final : public Object {
 public:
  String type_name() const override { return kRmUtilsClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

  void set_text_formatting(const Variant& rn, StringView formats);
  void set_outline(const Variant& rn, int32_t Level);
  void set_fill_color(const Variant& rn, const Variant& color_index = Variant::missing());
  void set_text_color(const Variant& rn, const Variant& color_index = Variant::missing());
  void set_borders(const Variant& dest, int32_t settings, int32_t line_weight = 1);
  void set_borders_style(const Variant& dest, int32_t settings, int32_t line_style = 1);
  // Takes x by non-const reference, unlike the formatting methods above, so the caller must supply
  // a variable that may be changed.
  void worksheet_preformat(Variant& x);
  void create_range(Variant& retrn, const CreateRangeRequest& request);
  void read_range(bool linear_mode, const Variant& src, Variant& io_dest, bool read_formulas,
                  bool force_1cell_arrays = false);
  void write_range(bool linear_mode, const Variant& src, const Variant& dest, bool preformat_values,
                   bool allow_formulas);
};

}  // namespace lorvane::ranges
