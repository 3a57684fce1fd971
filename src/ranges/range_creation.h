// create_range: makes room for a new block next to an anchor range, then names and formats it. Every check
// that bad input can fail runs before the worksheet is changed.
#pragma once

#include <cstdint>

#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::ranges {

struct CreateRangeRequest {
  String address_A1;
  Variant anchor = Variant::nothing();
  int32_t insert_type = 0;
  String range_name;
  bool local_range_name = true;
  bool edit_range_name = false;
  int32_t insert_size = 0;
  int32_t rows_offset = 0;
  int32_t cols_offset = 0;
  bool locked_cells = true;
  String number_format;
  String font_name = u"Arial Cyr";
  String text_formatting = u"s8 a00 o0 t0";
  int32_t outline = 0;
  Variant fill_color_index = Variant::missing();  // passed on as received: omitted stays omitted
  Variant text_color_index = Variant::missing();
};

// retrn receives the new block on success and is not touched on failure.
void create_range(Variant& retrn, const CreateRangeRequest& request);

// The range-name rule: no character of the 29 separators and operators anywhere, and a Latin or Russian
// letter or an underscore first.
bool is_valid_range_name(StringView name);

}  // namespace lorvane::ranges
