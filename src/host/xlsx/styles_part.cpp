#include "host/xlsx/styles_part.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "host/palette.h"
#include "host/xlsx/shared_strings_part.h"
#include "host/xlsx/workbook_part.h"
#include "host/xlsx/xlsx_read_error.h"

namespace lorvane::host::xlsx {

String builtin_number_format(int32_t id) {
  static const std::map<int32_t, const char16_t*> kFormats = {
      {0, u"General"},
      {1, u"0"},
      {2, u"0.00"},
      {3, u"#,##0"},
      {4, u"#,##0.00"},
      {5, u"$#,##0_);($#,##0)"},
      {6, u"$#,##0_);[Red]($#,##0)"},
      {7, u"$#,##0.00_);($#,##0.00)"},
      {8, u"$#,##0.00_);[Red]($#,##0.00)"},
      {9, u"0%"},
      {10, u"0.00%"},
      {11, u"0.00E+00"},
      {12, u"# ?/?"},
      {13, u"# ?\?/??"},
      {14, u"m/d/yyyy"},
      {15, u"d-mmm-yy"},
      {16, u"d-mmm"},
      {17, u"mmm-yy"},
      {18, u"h:mm AM/PM"},
      {19, u"h:mm:ss AM/PM"},
      {20, u"h:mm"},
      {21, u"h:mm:ss"},
      {22, u"m/d/yyyy h:mm"},
      {37, u"#,##0_);(#,##0)"},
      {38, u"#,##0_);[Red](#,##0)"},
      {39, u"#,##0.00_);(#,##0.00)"},
      {40, u"#,##0.00_);[Red](#,##0.00)"},
      {41, u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
      {42, u"_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)"},
      {43, u"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)"},
      {44, u"_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)"},
      {45, u"mm:ss"},
      {46, u"[h]:mm:ss"},
      {47, u"mm:ss.0"},
      {48, u"##0.0E+0"},
      {49, u"@"},
  };
  // Ids in the gaps of the table, such as 23 to 36, end up as "General" just like ids past its
  // end.
  auto it = kFormats.find(id);
  return it == kFormats.end() ? String(u"General") : String(it->second);
}

namespace {

// The colours of the application's default theme, by theme index (light 1, dark 1, light 2, dark 2,
// accents 1..6, hyperlink, followed hyperlink).
constexpr uint32_t kThemeColors[] = {0xFFFFFF, 0x000000, 0xE7E6E6, 0x44546A, 0x4472C4, 0xED7D31,
                                     0xA5A5A5, 0xFFC000, 0x5B9BD5, 0x70AD47, 0x0563C1, 0x954F72};

// A colour element as a palette index; -4105 (automatic) for automatic and the theme's text colour.
int32_t color_of(const XmlAttrs& a, const std::vector<uint32_t>& theme) {
  if (xml_bool(a, "auto")) return -4105;
  if (const char* rgb = a.get("rgb")) {
    std::string_view s(rgb);
    if (s.size() == 8) s.remove_prefix(2);  // ARGB
    char* end = nullptr;
    std::string t(s);
    unsigned long v = std::strtoul(t.c_str(), &end, 16);
    if (t.empty() || (end && *end)) return -4105;
    return nearest_palette_index_rgb(static_cast<uint32_t>(v));
  }
  if (const char* ix = a.get("indexed")) {
    const long n = to_long(ix, -1);
    if (n >= 8 && n <= 63) return n - 7;
    if (n >= 0 && n < 8) return n + 1;  // the first eight repeat palette entries 1..8
    return -4105;
  }
  if (const char* th = a.get("theme")) {
    const long n = to_long(th, -1);
    if (n == 1) return -4105;
    if (n >= 0 && size_t(n) < theme.size()) return nearest_palette_index_rgb(theme[size_t(n)]);
    if (n >= 0 && n < int(std::size(kThemeColors))) return nearest_palette_index_rgb(kThemeColors[n]);
  }
  return -4105;
}

// The initial values are what a font keeps when its element leaves a child out: one without a u
// child stays at underline -4142.
struct FontRec {
  String name = u"Calibri";
  double size = 11;
  bool bold = false, italic = false;
  int32_t underline = -4142;
  int32_t color = -4105;
};

// The two diagonal flags come from the border element itself and decide which diagonal slots its
// single diagonal child fills.
struct BorderRec {
  BorderLine lines[kBorderSlots];
  bool diag_up = false, diag_down = false;
};

// One style word yields both a line style and a weight: "mediumDashed" gives -4115 with -4138. A
// word that is not in the table, or an empty one, leaves the BorderLine at its defaults.
BorderLine line_of(std::string_view style) {
  BorderLine b;
  struct M {
    const char* name;
    int32_t line, weight;
  };
  static constexpr M kMap[] = {{"thin", 1, 2},
                               {"medium", 1, -4138},
                               {"thick", 1, 4},
                               {"hair", 1, 1},
                               {"dashed", -4115, 2},
                               {"mediumDashed", -4115, -4138},
                               {"dotted", -4118, 2},
                               {"double", -4119, 4},
                               {"dashDot", 4, 2},
                               {"mediumDashDot", 4, -4138},
                               {"dashDotDot", 5, 2},
                               {"mediumDashDotDot", 5, -4138},
                               {"slantDashDot", 13, -4138}};
  for (const auto& m : kMap)
    if (style == m.name) {
      b.line_style = m.line;
      b.weight = m.weight;
    }
  return b;
}

// Absent or unknown alignments fall through to 1.
int32_t halign_of(std::string_view s) {
  if (s == "left") return -4131;
  if (s == "center") return -4108;
  if (s == "right") return -4152;
  if (s == "fill") return 5;
  if (s == "justify") return -4130;
  if (s == "centerContinuous") return 7;
  if (s == "distributed") return -4117;
  return 1;
}

int32_t valign_of(std::string_view s) {
  if (s == "top") return -4160;
  if (s == "center") return -4108;
  if (s == "justify") return -4130;
  if (s == "distributed") return -4117;
  return -4107;
}

// An empty word means a u element without a val attribute, which is a single underline. Unknown
// words give -4142, the same value as a font with no u element.
int32_t underline_of(std::string_view s) {
  if (s.empty() || s == "single") return 2;
  if (s == "double") return -4119;
  if (s == "singleAccounting") return 4;
  if (s == "doubleAccounting") return 5;
  return -4142;
}

class StylesHandler final : public XmlHandler {
 public:
  StylesHandler(std::vector<Style>& out, const std::vector<uint32_t>& theme, ReadBudget& budget)
      : out_(out), theme_(theme), meter_(&budget, "cell formats") {}
  void done() { meter_.flush(); }

  void start(std::string_view name, const XmlAttrs& a) override {
    if (name == "numFmt" || name == "font" || name == "fill" || name == "border" || name == "xf")
      meter_.charge(MemoryCost::format + (name == "numFmt" ? 2 * a.str("formatCode").size() : 0));
    if (name == "numFmt") {
      const long id = a.integer("numFmtId", -1);
      if (id >= 0 && id <= INT32_MAX)
        formats_[static_cast<int32_t>(id)] = decode_escapes(a.str("formatCode"));
    } else if (name == "fonts" || name == "fills" || name == "borders" || name == "cellXfs" ||
               name == "cellStyleXfs" || name == "dxfs") {
      section_ = std::string(name);
    } else if (section_ == "fonts") {
      font_element(name, a);
    } else if (section_ == "fills") {
      if (name == "fill") fills_.push_back(-4142);
      if (name == "patternFill") solid_ = a.str("patternType") == "solid";
      if (name == "fgColor" && solid_ && !fills_.empty()) fills_.back() = color_of(a, theme_);
    } else if (section_ == "borders") {
      border_element(name, a);
    } else if (section_ == "cellXfs") {
      xf_element(name, a);
    }
  }

  void end(std::string_view name) override {
    if (name == "fonts" || name == "fills" || name == "borders" || name == "cellXfs" ||
        name == "cellStyleXfs" || name == "dxfs")
      section_.clear();
    if (name == "patternFill") solid_ = false;
    // Once the edge is closed, a later color element can no longer be credited to it.
    if (section_ == "borders" &&
        (name == "left" || name == "right" || name == "top" || name == "bottom" || name == "diagonal"))
      edge_ = -1;
  }

 private:
  void font_element(std::string_view name, const XmlAttrs& a) {
    if (name == "font") {
      fonts_.emplace_back();
      return;
    }
    if (fonts_.empty()) return;
    FontRec& f = fonts_.back();
    const char* val = a.get("val");
    // A flag element without val switches the flag on, so <b/> is bold while <b val="0"/> is not.
    auto on = [&] { return !val || xml_bool(a, "val"); };
    if (name == "b")
      f.bold = on();
    else if (name == "i")
      f.italic = on();
    else if (name == "u")
      f.underline = underline_of(val ? val : "");
    else if (name == "sz" && val)
      f.size = std::strtod(val, nullptr);
    else if (name == "name" && val)
      f.name = utf16(val);
    else if (name == "color")
      f.color = color_of(a, theme_);
  }

  void border_element(std::string_view name, const XmlAttrs& a) {
    if (name == "border") {
      borders_.emplace_back();
      borders_.back().diag_up = xml_bool(a, "diagonalUp");
      borders_.back().diag_down = xml_bool(a, "diagonalDown");
      return;
    }
    if (borders_.empty()) return;
    BorderRec& b = borders_.back();
    // "start" and "end" are taken as left and right. Other names give -1, which leaves color as
    // the only further element handled.
    int slot = name == "left" || name == "start"  ? kLeft
               : name == "right" || name == "end" ? kRight
               : name == "top"                    ? kTop
               : name == "bottom"                 ? kBottom
               : name == "diagonal"               ? kDiagDown
                                                  : -1;
    if (slot >= 0) {
      edge_ = slot;
      // The whole line is replaced here, colour included. This works because the color element is
      // a child of the edge and so arrives afterwards.
      BorderLine line = line_of(a.str("style"));
      // The file has one diagonal line and two direction flags. With both flags set the line goes
      // to both slots; with neither it is dropped.
      if (slot == kDiagDown) {
        if (b.diag_down) b.lines[kDiagDown] = line;
        if (b.diag_up) b.lines[kDiagUp] = line;
      } else {
        b.lines[slot] = line;
      }
    } else if (name == "color" && edge_ >= 0) {
      int32_t c = color_of(a, theme_);
      if (edge_ == kDiagDown) {
        if (b.diag_down) b.lines[kDiagDown].color_index = c;
        if (b.diag_up) b.lines[kDiagUp].color_index = c;
      } else {
        b.lines[edge_].color_index = c;
      }
    }
  }

  template <class V>
  const typename V::value_type* pick(const V& v, const XmlAttrs& a, std::string_view attr) {
    const char* s = a.get(attr);
    long i = s ? to_long(s, -1) : 0;
    if (i < 0 || size_t(i) >= v.size()) {
      if (!s && v.empty()) return nullptr;
      fail("styles: " + std::string(attr) + " " + std::to_string(i) + " is out of range");
    }
    return &v[size_t(i)];
  }

  void xf_element(std::string_view name, const XmlAttrs& a) {
    if (name == "xf") {
      Style s;
      s.font_name = u"Calibri";
      s.font_size = 11;
      const char* nf = a.get("numFmtId");
      const long nf_id = nf ? to_long(nf, 0) : 0;
      const int32_t id = nf_id >= 0 && nf_id <= INT32_MAX ? static_cast<int32_t>(nf_id) : 0;
      auto it = formats_.find(id);
      s.number_format = it != formats_.end() ? it->second : builtin_number_format(id);
      if (const FontRec* f = pick(fonts_, a, "fontId")) {
        s.font_name = f->name;
        s.font_size = f->size;
        s.bold = f->bold;
        s.italic = f->italic;
        s.underline = f->underline;
        s.font_color = f->color;
      }
      if (const int32_t* fill = pick(fills_, a, "fillId")) s.fill_color = *fill;
      if (const BorderRec* b = pick(borders_, a, "borderId"))
        for (int k = 0; k < kBorderSlots; ++k) s.borders[k] = b->lines[k];
      out_.push_back(s);
    } else if (name == "alignment" && !out_.empty()) {
      Style& s = out_.back();
      s.halign = halign_of(a.str("horizontal"));
      s.valign = valign_of(a.str("vertical"));
      s.wrap = xml_bool(a, "wrapText");
      s.shrink = xml_bool(a, "shrinkToFit");
      s.indent = static_cast<int>(std::clamp(a.integer("indent"), 0L, 250L));
      const long rot = a.integer("textRotation");
      s.orientation = rot == 0                 ? -4128
                      : rot == 255             ? -4166
                      : rot > 0 && rot <= 90   ? rot
                      : rot > 90 && rot <= 180 ? -(rot - 90)
                                               : -4128;
    } else if (name == "protection" && !out_.empty()) {
      out_.back().locked = xml_bool(a, "locked", true);
    }
  }

  std::vector<Style>& out_;
  const std::vector<uint32_t>& theme_;
  Meter meter_;
  std::map<int32_t, String> formats_;
  std::vector<FontRec> fonts_;
  std::vector<int32_t> fills_;
  std::vector<BorderRec> borders_;
  std::string section_;
  bool solid_ = false;
  int edge_ = -1;
};

}  // namespace

std::vector<Style> read_styles(Package& pkg, const std::string& part, const std::vector<uint32_t>& theme) {
  std::vector<Style> out;
  if (!part.empty()) {
    StylesHandler h(out, theme, pkg.budget());
    pkg.parse_alone(part, h);
    h.done();
  }
  if (out.empty()) {
    Style s;
    s.font_name = u"Calibri";
    s.font_size = 11;
    out.push_back(s);
  }
  return out;
}

}  // namespace lorvane::host::xlsx
