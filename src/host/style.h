// Cell formats, interned per workbook: cells, rows and columns hold a small style number.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "lorvane/string.h"

namespace lorvane::host {

// Edge positions in a style, in the order of the application's XlBordersIndex from 5.
enum BorderSlot : uint8_t { kDiagDown = 0, kDiagUp, kLeft, kTop, kBottom, kRight, kBorderSlots };

struct BorderLine {
  int32_t line_style = -4142;   // xlLineStyleNone
  int32_t weight = 2;           // xlThin
  int32_t color_index = -4105;  // automatic
  bool none() const noexcept { return line_style == -4142; }
  friend bool operator==(const BorderLine&, const BorderLine&) = default;
};

struct Style {
  String number_format = u"General";
  String font_name = u"Arial";
  double font_size = 10;
  bool bold = false, italic = false;
  int32_t underline = -4142;
  int32_t font_color = -4105;
  int32_t fill_color = -4142;
  int32_t halign = 1;      // xlHAlignGeneral
  int32_t valign = -4107;  // xlVAlignBottom
  bool wrap = false;
  bool shrink = false;
  int32_t indent = 0;
  int32_t orientation = -4128;  // xlHorizontal, or degrees -90..90
  bool locked = true;
  BorderLine borders[kBorderSlots];
  friend bool operator==(const Style&, const Style&) = default;
};

class StyleTable {
 public:
  StyleTable();
  const Style& get(uint32_t id) const { return styles_[id]; }
  uint32_t intern(const Style& s);
  // The style a cell of style `id` takes when a typed entry brings number format `format`: only a cell
  // still formatted "General" takes it, as the application does.
  uint32_t with_entry_format(uint32_t id, StringView format);
  size_t size() const noexcept { return styles_.size(); }
  static constexpr uint32_t kDefault = 0;

 private:
  struct Hash {
    size_t operator()(const Style& s) const noexcept;
  };
  std::vector<Style> styles_;
  std::unordered_map<Style, uint32_t, Hash> index_;
};

// Applies one edit to style numbers, remembering each result so a large block costs one intern per
// distinct style it holds.
class StyleEdit {
 public:
  StyleEdit(StyleTable& table, std::function<void(Style&)> edit) : table_(table), edit_(std::move(edit)) {}
  uint32_t operator()(uint32_t id);

 private:
  StyleTable& table_;
  std::function<void(Style&)> edit_;
  std::unordered_map<uint32_t, uint32_t> memo_;
};

// The Long RGB (R + G*256 + B*65536) of a ColorIndex 1..56 of the default palette; 0 otherwise.
int32_t host_palette_color(int32_t index);

}  // namespace lorvane::host
