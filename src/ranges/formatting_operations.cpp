/*
 * Puts text attributes, borders and colours on a range through late-bound host calls. The format
 * text is cut into tokens, and each is parsed into member and value pairs that are sent on in the
 * same order. Border requests meet in one loop over the decoded settings, which differs between
 * callers only in the member and value written for a drawn line. The outline presets are fixed
 * calls into that loop, and nothing is kept between calls.
 */
#include "ranges/formatting_operations.h"

#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "ranges/border_settings.h"
#include "ranges/formatting_string.h"
#include "ranges/host_constants.h"

namespace lorvane::ranges {

namespace {

Variant border_of(const Variant& borders, int32_t index) {
  return call(borders, u"Item", {index});
}

// Looks for a step other than Keep before fetching Borders, so a request that changes nothing
// makes no host call. A Draw step writes draw_value to draw_member; any other action writes the
// no-line style, whichever member the caller passed.
void apply_borders(const Variant& dest, int32_t settings, const char16_t* draw_member, int32_t draw_value) {
  auto steps = decode_border_settings(settings);
  bool any = false;
  for (const auto& s : steps) any = any || s.action != BorderAction::Keep;
  if (!any) return;
  Variant borders = get(dest, u"Borders");
  for (const auto& s : steps) {
    if (s.action == BorderAction::Keep) continue;
    auto apply = [&] {
      Variant border = border_of(borders, s.index);
      if (s.action == BorderAction::Draw) {
        put(border, draw_member, draw_value);
      } else {
        put(border, u"LineStyle", xl::xlLineStyleNone);
      }
    };
    // Outer lines run outside the try, so a host refusal here ends the loop with the earlier lines
    // already applied.
    if (!s.inner) {
      apply();
      continue;
    }
    // A single row or column has no inner lines; the host may refuse them, which changes nothing.
    try {
      apply();
    } catch (const AutomationError&) {
    }
  }
}

}  // namespace

// Later tokens win: "b b0" sets Bold to true and then to false.
void set_text_formatting(const Variant& rn, StringView formats) {
  if (formats.empty()) return;
  Variant font;  // fetched once, on the first font token
  for_each_format_token(formats, [&](StringView token) {
    for (auto& a : parse_format_token(token)) {
      if (a.on_font) {
        if (font.is_empty()) font = get(rn, u"Font");
        put(font, a.member, a.value);
      } else {
        put(rn, a.member, a.value);
      }
    }
  });
}

void set_borders(const Variant& dest, int32_t settings, int32_t line_weight) {
  apply_borders(dest, settings, u"Weight", line_weight);
}

void set_borders_style(const Variant& dest, int32_t settings, int32_t line_style) {
  apply_borders(dest, settings, u"LineStyle", line_style);
}

void set_outline(const Variant& rn, int32_t level) {
  if (level <= 0) return;
  // Clears first, so that lines from an earlier outline do not remain where the chosen preset
  // draws nothing.
  put(get(rn, u"Borders"), u"LineStyle", xl::xlLineStyleNone);
  switch (level) {
    case 2:
      set_borders(rn, 202202, xl::xlHairline);
      break;
    case 3:
      set_borders(rn, 202202, xl::xlThin);
      break;
    case 4:
      set_borders(rn, 222222, xl::xlHairline);
      break;
    case 5:
      // Two calls, because one call carries a single weight: xlThin for the first set of lines,
      // xlHairline for the second.
      set_borders(rn, 202202, xl::xlThin);
      set_borders(rn, 20020, xl::xlHairline);
      break;
    case 6:
      set_borders(rn, 222222, xl::xlThin);
      break;
    case 7:
      set_borders(rn, 222000, xl::xlHairline);
      break;
    case 8:
      set_borders(rn, 222020, xl::xlHairline);
      break;
    case 9:
      set_borders(rn, 20020, xl::xlHairline);
      set_borders(rn, 202000, xl::xlThin);
      break;
    default:
      break;  // 1 and 10 or more: the borders stay removed
  }
}

void set_fill_color(const Variant& rn, const Variant& color_index) {
  if (color_index.is_missing()) return;
  Variant value = color_index.is_empty() ? Variant(xl::xlColorIndexNone) : color_index;
  put(get(rn, u"Interior"), u"ColorIndex", value);
}

void set_text_color(const Variant& rn, const Variant& color_index) {
  if (color_index.is_missing()) return;
  Variant value = color_index.is_empty() ? Variant(xl::xlColorIndexAutomatic) : color_index;
  put(get(rn, u"Font"), u"ColorIndex", value);
}

}  // namespace lorvane::ranges
