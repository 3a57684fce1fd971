#include "livehost/range_format.h"

#include <algorithm>
#include <cmath>
#include <com/sun/star/awt/FontSlant.hpp>
#include <com/sun/star/awt/FontUnderline.hpp>
#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/XPropertyState.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/BorderLine2.hpp>
#include <com/sun/star/table/BorderLineStyle.hpp>
#include <com/sun/star/table/CellHoriJustify.hpp>
#include <com/sun/star/table/CellOrientation.hpp>
#include <com/sun/star/table/CellVertJustify2.hpp>
#include <com/sun/star/table/TableBorder2.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/util/CellProtection.hpp>

#include "livehost/deferred_formats.h"
#include "livehost/live_error.h"
#include "livehost/uno_text.h"
#include "runtime/runtime_error.h"

namespace lorvane::livehost {

using css::uno::Any;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

// A property of the whole range: Null where its cells differ, as the application answers.
bool read_prop(const Range& r, StringView name, Any& out) {
  auto ps = r.properties();
  Reference<css::beans::XPropertyState> st(ps, UNO_QUERY);
  if (st.is() && st->getPropertyState(ou(name)) == css::beans::PropertyState_AMBIGUOUS_VALUE) return false;
  out = ps->getPropertyValue(ou(name));
  return true;
}

void write_prop(const Range& r, StringView name, const Any& v) {
  r.properties()->setPropertyValue(ou(name), v);
}

template <class T, class F>
Variant get_as(const Range& r, StringView name, F&& conv) {
  Any a;
  if (!read_prop(r, name, a)) return Variant::null();
  T v{};
  a >>= v;
  return conv(v);
}

// Number formats.
Variant number_format(const Range& r) {
  return get_as<sal_Int32>(r, u"NumberFormat", [&](sal_Int32 key) {
    return Variant(number_format_code(*book_of_sheet(*r.sheet()), key));
  });
}

void set_number_format(const Range& r, const Variant& v) {
  if (!v.is_string() && !v.is_number()) raise_unable_to_set(u"NumberFormat");
  const String code = v.is_string() ? v.string() : text_arg(v);
  const int32_t key =
      number_format_key(*book_of_sheet(*r.sheet()), code.empty() ? u"General" : StringView(code));
  write_prop(r, u"NumberFormat", Any(sal_Int32(key)));
}

// Colours: the office keeps 0xRRGGBB, -1 for automatic (fonts) or none (fills); the application a
// palette index or a BGR long.
int32_t bgr_of_rgb(int32_t rgb) {
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

int32_t color_index_arg(const Variant& v, StringView property, StringView cls) {
  const int32_t i = long_arg(v);
  if (i == xlNone || i == xlAutomatic || i == 0) return -1;
  if (i < 1 || i > 56) raise_unable_to_set(property, cls);
  return palette_rgb(i);
}

class Font final : public Object {
 public:
  explicit Font(Ref<Range> r) : r_(std::move(r)) {}
  String type_name() const override { return u"Font"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    enter_host_member(type_name(), member, kind);
    static const DispatchTable<Font> table = [] {
      DispatchTable<Font> t;
      t.get(u"Name", [](Font& s, CallFrame& f) {
        f.result() = get_as<rtl::OUString>(*s.r_, u"CharFontName",
                                           [](const rtl::OUString& v) { return Variant(str(v)); });
      });
      t.put(u"Name",
            [](Font& s, CallFrame& f) { write_prop(*s.r_, u"CharFontName", Any(ou(text_arg(f.value())))); });
      t.get(u"Size", [](Font& s, CallFrame& f) {
        f.result() =
            get_as<float>(*s.r_, u"CharHeight", [](float v) { return Variant(std::round(v * 4) / 4.0); });
      });
      t.put(u"Size", [](Font& s, CallFrame& f) {
        const double pt = double_arg(f.value());
        if (!(pt >= 1 && pt <= 409)) raise_unable_to_set(u"Size", u"Font");
        write_prop(*s.r_, u"CharHeight", Any(float(pt)));
      });
      t.get(u"Bold", [](Font& s, CallFrame& f) {
        f.result() = get_as<float>(*s.r_, u"CharWeight", [](float w) { return Variant(w > 100.0f); });
      });
      t.put(u"Bold", [](Font& s, CallFrame& f) {
        write_prop(*s.r_, u"CharWeight",
                   Any(bool_arg(f.value()) ? css::awt::FontWeight::BOLD : css::awt::FontWeight::NORMAL));
      });
      t.get(u"Italic", [](Font& s, CallFrame& f) {
        f.result() = get_as<css::awt::FontSlant>(*s.r_, u"CharPosture", [](css::awt::FontSlant p) {
          return Variant(p == css::awt::FontSlant_ITALIC || p == css::awt::FontSlant_OBLIQUE);
        });
      });
      t.put(u"Italic", [](Font& s, CallFrame& f) {
        write_prop(*s.r_, u"CharPosture",
                   Any(bool_arg(f.value()) ? css::awt::FontSlant_ITALIC : css::awt::FontSlant_NONE));
      });
      t.get(u"Underline", [](Font& s, CallFrame& f) {
        f.result() = get_as<sal_Int16>(*s.r_, u"CharUnderline", [](sal_Int16 u) {
          return Variant(int32_t(u == css::awt::FontUnderline::NONE     ? xlNone
                                 : u == css::awt::FontUnderline::DOUBLE ? xlUnderlineStyleDouble
                                                                        : xlUnderlineStyleSingle));
        });
      });
      t.put(u"Underline", [](Font& s, CallFrame& f) {
        const Variant& v = f.value();
        int32_t u = v.is(VarType::Boolean) ? (v.boolean() ? xlUnderlineStyleSingle : xlNone) : long_arg(v);
        sal_Int16 o = u == xlNone                   ? css::awt::FontUnderline::NONE
                      : u == xlUnderlineStyleDouble ? css::awt::FontUnderline::DOUBLE
                                                    : css::awt::FontUnderline::SINGLE;
        write_prop(*s.r_, u"CharUnderline", Any(o));
      });
      t.get(u"ColorIndex", [](Font& s, CallFrame& f) {
        f.result() = get_as<sal_Int32>(*s.r_, u"CharColor", [](sal_Int32 c) {
          return Variant(c < 0 ? int32_t(xlAutomatic) : palette_index_of_rgb(c));
        });
      });
      t.put(u"ColorIndex", [](Font& s, CallFrame& f) {
        write_prop(*s.r_, u"CharColor", Any(sal_Int32(color_index_arg(f.value(), u"ColorIndex", u"Font"))));
      });
      t.get(u"Color", [](Font& s, CallFrame& f) {
        f.result() = get_as<sal_Int32>(
            *s.r_, u"CharColor", [](sal_Int32 c) { return Variant(double(bgr_of_rgb(c < 0 ? 0 : c))); });
      });
      t.put(u"Color", [](Font& s, CallFrame& f) {
        write_prop(*s.r_, u"CharColor", Any(sal_Int32(bgr_of_rgb(long_arg(f.value()) & 0xFFFFFF))));
      });
      return t;
    }();
    try {
      table.invoke(*this, member, kind, args, result);
    } catch (const css::uno::Exception& e) {
      raise_office_failure(member, u"Font", str(e.Message));
    }
  }

 private:
  Ref<Range> r_;
};

class Interior final : public Object {
 public:
  explicit Interior(Ref<Range> r) : r_(std::move(r)) {}
  String type_name() const override { return u"Interior"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    enter_host_member(type_name(), member, kind);
    static const DispatchTable<Interior> table = [] {
      DispatchTable<Interior> t;
      t.get(u"ColorIndex", [](Interior& s, CallFrame& f) {
        f.result() = get_as<sal_Int32>(*s.r_, u"CellBackColor", [](sal_Int32 c) {
          return Variant(c < 0 ? int32_t(xlNone) : palette_index_of_rgb(c));
        });
      });
      t.put(u"ColorIndex", [](Interior& s, CallFrame& f) {
        const int32_t rgb = color_index_arg(f.value(), u"ColorIndex", u"Interior");
        if (!defer_fill(*s.r_, rgb)) write_prop(*s.r_, u"CellBackColor", Any(sal_Int32(rgb)));
      });
      t.get(u"Color", [](Interior& s, CallFrame& f) {
        f.result() = get_as<sal_Int32>(*s.r_, u"CellBackColor", [](sal_Int32 c) {
          return Variant(double(c < 0 ? 0xFFFFFF : bgr_of_rgb(c)));
        });
      });
      t.put(u"Color", [](Interior& s, CallFrame& f) {
        write_prop(*s.r_, u"CellBackColor", Any(sal_Int32(bgr_of_rgb(long_arg(f.value()) & 0xFFFFFF))));
      });
      return t;
    }();
    try {
      table.invoke(*this, member, kind, args, result);
    } catch (const css::uno::Exception& e) {
      raise_office_failure(member, u"Interior", str(e.Message));
    }
  }

 private:
  Ref<Range> r_;
};

// Borders: one index of the application (edges, inside lines, diagonals) or all of them (0), set through
// the office's table border with only the lines concerned marked valid.
constexpr int32_t kThinWidth = 26, kHairWidth = 2, kMediumWidth = 62, kThickWidth = 88;

css::table::BorderLine2 line_of(int32_t style, int32_t weight, int32_t rgb) {
  css::table::BorderLine2 l;
  l.Color = rgb < 0 ? 0 : rgb;
  if (style == xlNone) {
    l.LineStyle = css::table::BorderLineStyle::NONE;
    l.LineWidth = 0, l.OuterLineWidth = 0;
    return l;
  }
  const int32_t w = weight == xlHairline ? kHairWidth
                    : weight == xlMedium ? kMediumWidth
                    : weight == xlThick  ? kThickWidth
                                         : kThinWidth;
  l.LineStyle = style == xlDash      ? css::table::BorderLineStyle::DASHED
                : style == xlDot     ? css::table::BorderLineStyle::DOTTED
                : style == xlDouble  ? css::table::BorderLineStyle::DOUBLE
                : style == xlDashDot ? css::table::BorderLineStyle::DASH_DOT
                                     : css::table::BorderLineStyle::SOLID;
  l.LineWidth = sal_uInt32(w);
  l.OuterLineWidth = sal_Int16(w);
  return l;
}

bool is_none(const css::table::BorderLine2& l) {
  return l.LineStyle == css::table::BorderLineStyle::NONE || (l.LineWidth == 0 && l.OuterLineWidth == 0);
}

int32_t style_of(const css::table::BorderLine2& l) {
  if (is_none(l)) return xlNone;
  switch (l.LineStyle) {
    case css::table::BorderLineStyle::DASHED:
      return xlDash;
    case css::table::BorderLineStyle::DOTTED:
      return xlDot;
    case css::table::BorderLineStyle::DOUBLE:
      return xlDouble;
    case css::table::BorderLineStyle::DASH_DOT:
      return xlDashDot;
    default:
      return xlContinuous;
  }
}

int32_t weight_of(const css::table::BorderLine2& l) {
  if (is_none(l)) return xlThin;
  const int32_t w = l.LineWidth ? int32_t(l.LineWidth) : l.OuterLineWidth;
  return w <= 10 ? xlHairline : w <= 40 ? xlThin : w <= 75 ? xlMedium : xlThick;
}

struct LineRef {
  css::table::BorderLine2* line;
  sal_Bool* valid;
};

std::vector<LineRef> lines_of(css::table::TableBorder2& b, int32_t index) {
  std::vector<LineRef> out;
  auto add = [&](int32_t i) {
    switch (i) {
      case xlEdgeLeft:
        out.push_back({&b.LeftLine, &b.IsLeftLineValid});
        break;
      case xlEdgeTop:
        out.push_back({&b.TopLine, &b.IsTopLineValid});
        break;
      case xlEdgeBottom:
        out.push_back({&b.BottomLine, &b.IsBottomLineValid});
        break;
      case xlEdgeRight:
        out.push_back({&b.RightLine, &b.IsRightLineValid});
        break;
      case xlInsideVertical:
        out.push_back({&b.VerticalLine, &b.IsVerticalLineValid});
        break;
      case xlInsideHorizontal:
        out.push_back({&b.HorizontalLine, &b.IsHorizontalLineValid});
        break;
      default:
        break;
    }
  };
  if (index == 0) {
    for (int32_t i = xlEdgeLeft; i <= xlInsideHorizontal; ++i) add(i);
  } else {
    add(index);
  }
  return out;
}

enum class BorderProp { LineStyle, Weight, ColorIndex, Color };

CellRect a_of(const Range& r, const Reference<css::table::XCellRange>& u) {
  css::table::CellRangeAddress a =
      Reference<css::sheet::XCellRangeAddressable>(u, UNO_QUERY_THROW)->getRangeAddress();
  return CellRect{a.StartRow + 1, a.StartColumn + 1, a.EndRow + 1, a.EndColumn + 1};
}

void set_neighbour_sides(const Range& r, const CellRect& a, const css::table::TableBorder2& b) {
  const GridLimits g = r.sheet()->grid;
  auto side = [&](bool valid, const CellRect& n, auto fill) {
    if (!valid || n.r1 < 1 || n.c1 < 1 || n.r2 > g.rows || n.c2 > g.cols) return;
    css::table::TableBorder2 t;
    t.IsLeftLineValid = t.IsTopLineValid = t.IsRightLineValid = t.IsBottomLineValid = false;
    t.IsHorizontalLineValid = t.IsVerticalLineValid = t.IsDistanceValid = false;
    fill(t);
    Reference<css::beans::XPropertySet>(uno_range(*r.sheet(), n), UNO_QUERY_THROW)
        ->setPropertyValue(ou(u"TableBorder2"), Any(t));
  };
  side(b.IsTopLineValid, {a.r1 - 1, a.c1, a.r1 - 1, a.c2},
       [&](auto& t) { t.BottomLine = b.TopLine, t.IsBottomLineValid = true; });
  side(b.IsBottomLineValid, {a.r2 + 1, a.c1, a.r2 + 1, a.c2},
       [&](auto& t) { t.TopLine = b.BottomLine, t.IsTopLineValid = true; });
  side(b.IsLeftLineValid, {a.r1, a.c1 - 1, a.r2, a.c1 - 1},
       [&](auto& t) { t.RightLine = b.LeftLine, t.IsRightLineValid = true; });
  side(b.IsRightLineValid, {a.r1, a.c2 + 1, a.r2, a.c2 + 1},
       [&](auto& t) { t.LeftLine = b.RightLine, t.IsLeftLineValid = true; });
}

// The areas grown to the merged cells they touch: a border set on part of a merged cell is the merged
// cell's border, as the application draws it.
std::vector<Reference<css::table::XCellRange>> merged_areas(const Range& r) {
  if (!may_have_merges(*r.sheet())) return r.uno_areas();
  std::vector<Reference<css::table::XCellRange>> out;
  for (const auto& u : r.uno_areas()) {
    Reference<css::sheet::XSheetCellCursor> cur =
        r.sheet()->sheet->createCursorByRange(Reference<css::sheet::XSheetCellRange>(u, UNO_QUERY_THROW));
    cur->collapseToMergedArea();
    out.push_back(Reference<css::table::XCellRange>(cur, UNO_QUERY_THROW));
  }
  return out;
}

// An inner line the office may keep on one side of the cells it separates: given to both sides.
void set_inner_sides(const Range& r, const CellRect& a, const css::table::TableBorder2& b) {
  auto apply = [&](const CellRect& part, auto fill) {
    if (part.r1 > part.r2 || part.c1 > part.c2) return;
    css::table::TableBorder2 t;
    t.IsLeftLineValid = t.IsTopLineValid = t.IsRightLineValid = t.IsBottomLineValid = false;
    t.IsHorizontalLineValid = t.IsVerticalLineValid = t.IsDistanceValid = false;
    fill(t);
    Reference<css::beans::XPropertySet>(uno_range(*r.sheet(), part), UNO_QUERY_THROW)
        ->setPropertyValue(ou(u"TableBorder2"), Any(t));
  };
  if (b.IsHorizontalLineValid && a.rows() > 1) {
    apply({a.r1, a.c1, a.r2 - 1, a.c2},
          [&](auto& t) { t.BottomLine = b.HorizontalLine, t.IsBottomLineValid = true; });
    apply({a.r1 + 1, a.c1, a.r2, a.c2},
          [&](auto& t) { t.TopLine = b.HorizontalLine, t.IsTopLineValid = true; });
    if (a.rows() > 2) {
      // The rows between the first and the last: both of their sides.
      apply({a.r1 + 1, a.c1, a.r2 - 1, a.c2},
            [&](auto& t) { t.HorizontalLine = b.HorizontalLine, t.IsHorizontalLineValid = true; });
    }
  }
  if (b.IsVerticalLineValid && a.cols() > 1) {
    apply({a.r1, a.c1, a.r2, a.c2 - 1},
          [&](auto& t) { t.RightLine = b.VerticalLine, t.IsRightLineValid = true; });
    apply({a.r1, a.c1 + 1, a.r2, a.c2},
          [&](auto& t) { t.LeftLine = b.VerticalLine, t.IsLeftLineValid = true; });
  }
}

void set_border(const Range& r, int32_t index, BorderProp prop, const Variant& v) {
  if (index == xlDiagonalDown || index == xlDiagonalUp) {
    const char16_t* name = index == xlDiagonalDown ? u"DiagonalTLBR2" : u"DiagonalBLTR2";
    for (const auto& u : r.uno_areas()) {
      Reference<css::beans::XPropertySet> ps(u, UNO_QUERY_THROW);
      css::table::BorderLine2 l;
      ps->getPropertyValue(ou(name)) >>= l;
      const int32_t style =
          prop == BorderProp::LineStyle ? long_arg(v) : (is_none(l) ? xlContinuous : style_of(l));
      const int32_t weight = prop == BorderProp::Weight ? long_arg(v) : weight_of(l);
      ps->setPropertyValue(ou(name), Any(line_of(style, weight, is_none(l) ? 0 : l.Color)));
    }
    return;
  }
  for (const auto& u : merged_areas(r)) {
    Reference<css::beans::XPropertySet> ps(u, UNO_QUERY_THROW);
    css::table::TableBorder2 cur;
    ps->getPropertyValue(ou(u"TableBorder2")) >>= cur;
    css::table::TableBorder2 next;
    next.IsLeftLineValid = next.IsTopLineValid = next.IsRightLineValid = next.IsBottomLineValid = false;
    next.IsHorizontalLineValid = next.IsVerticalLineValid = false;
    next.IsDistanceValid = false;
    auto now = lines_of(cur, index);
    auto out = lines_of(next, index);
    for (size_t i = 0; i < out.size(); ++i) {
      const css::table::BorderLine2& l = *now[i].line;
      int32_t style = is_none(l) ? xlNone : style_of(l), weight = weight_of(l);
      int32_t rgb = is_none(l) ? 0 : l.Color;
      switch (prop) {
        case BorderProp::LineStyle:
          style = long_arg(v);
          break;
        case BorderProp::Weight:
          weight = long_arg(v);
          if (style == xlNone) style = xlContinuous;
          break;
        case BorderProp::ColorIndex:
          rgb = color_index_arg(v, u"ColorIndex", u"Border");
          if (style == xlNone) style = xlContinuous;
          break;
        case BorderProp::Color:
          rgb = bgr_of_rgb(long_arg(v) & 0xFFFFFF);
          if (style == xlNone) style = xlContinuous;
          break;
      }
      *out[i].line = line_of(style, weight, rgb);
      *out[i].valid = true;
    }
    ps->setPropertyValue(ou(u"TableBorder2"), Any(next));
    // The application keeps one line between two cells; the office one per cell side. The neighbour's
    // side gets the same line, so that either cell reads what is drawn between them.
    const CellRect a = a_of(r, u);
    set_neighbour_sides(r, a, next);
    set_inner_sides(r, a, next);
  }
}

Variant get_border(const Range& r, int32_t index, BorderProp prop) {
  css::table::BorderLine2 l;
  Reference<css::beans::XPropertySet> ps(uno_range(*r.sheet(), r.first()), UNO_QUERY_THROW);
  if (index == xlDiagonalDown || index == xlDiagonalUp) {
    ps->getPropertyValue(ou(index == xlDiagonalDown ? u"DiagonalTLBR2" : u"DiagonalBLTR2")) >>= l;
  } else {
    css::table::TableBorder2 b;
    ps->getPropertyValue(ou(u"TableBorder2")) >>= b;
    auto ls = lines_of(b, index == 0 ? xlEdgeTop : index);
    if (ls.empty() || !*ls[0].valid) return Variant::null();
    l = *ls[0].line;
  }
  switch (prop) {
    case BorderProp::LineStyle:
      return Variant(style_of(l));
    case BorderProp::Weight:
      return Variant(weight_of(l));
    case BorderProp::ColorIndex:
      return Variant(is_none(l) ? int32_t(xlAutomatic) : palette_index_of_rgb(l.Color));
    case BorderProp::Color:
      return Variant(double(bgr_of_rgb(l.Color)));
  }
  return Variant();
}

class Border final : public Object {
 public:
  Border(Ref<Range> r, int32_t index) : r_(std::move(r)), index_(index) {}
  String type_name() const override { return index_ == 0 ? u"Borders" : u"Border"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    enter_host_member(type_name(), member, kind);
    static const DispatchTable<Border> table = [] {
      DispatchTable<Border> t;
      auto prop = [&t](const char16_t* name, BorderProp p) {
        t.get(name, [p](Border& s, CallFrame& f) { f.result() = get_border(*s.r_, s.index_, p); });
        t.put(name, [p](Border& s, CallFrame& f) { set_border(*s.r_, s.index_, p, f.value()); });
      };
      prop(u"LineStyle", BorderProp::LineStyle);
      prop(u"Weight", BorderProp::Weight);
      prop(u"ColorIndex", BorderProp::ColorIndex);
      prop(u"Color", BorderProp::Color);
      auto item = [](Border& s, CallFrame& f) {
        const int32_t i = long_arg(f.in(0));
        if (i < xlDiagonalDown || i > xlInsideHorizontal) raise_unable_to_get(u"Item", u"Borders");
        f.result() = Variant(make_object<Border>(s.r_, i).get());
      };
      t.get(u"Item", {{u"Index"}}, item);
      t.get(u"_Default", {{u"Index"}}, item);
      t.get(u"Count", [](Border&, CallFrame& f) { f.result() = int32_t(6); });
      return t;
    }();
    try {
      table.invoke(*this, member, kind, args, result);
    } catch (const css::uno::Exception& e) {
      raise_office_failure(member, type_name(), str(e.Message));
    }
  }

 private:
  Ref<Range> r_;
  int32_t index_;
};

// Alignment and orientation constants.
Variant horizontal(const Range& r) {
  return get_as<css::table::CellHoriJustify>(r, u"HoriJustify", [](css::table::CellHoriJustify h) {
    switch (h) {
      case css::table::CellHoriJustify_LEFT:
        return Variant(int32_t(xlLeft));
      case css::table::CellHoriJustify_CENTER:
        return Variant(int32_t(xlCenter));
      case css::table::CellHoriJustify_RIGHT:
        return Variant(int32_t(xlRight));
      case css::table::CellHoriJustify_BLOCK:
        return Variant(int32_t(xlJustify));
      case css::table::CellHoriJustify_REPEAT:
        return Variant(int32_t(xlFill));
      default:
        return Variant(int32_t(xlGeneral));
    }
  });
}

void set_horizontal(const Range& r, const Variant& v) {
  css::table::CellHoriJustify h;
  switch (long_arg(v)) {
    case xlGeneral:
      h = css::table::CellHoriJustify_STANDARD;
      break;
    case xlLeft:
      h = css::table::CellHoriJustify_LEFT;
      break;
    case xlCenter:
    case xlCenterAcrossSelection:
      h = css::table::CellHoriJustify_CENTER;
      break;
    case xlRight:
      h = css::table::CellHoriJustify_RIGHT;
      break;
    case xlJustify:
      h = css::table::CellHoriJustify_BLOCK;
      break;
    case xlFill:
      h = css::table::CellHoriJustify_REPEAT;
      break;
    default:
      raise_unable_to_set(u"HorizontalAlignment");
  }
  write_prop(r, u"HoriJustify", Any(h));
}

Variant vertical(const Range& r) {
  return get_as<sal_Int32>(r, u"VertJustify", [](sal_Int32 v) {
    switch (v) {
      case css::table::CellVertJustify2::TOP:
        return Variant(int32_t(xlTop));
      case css::table::CellVertJustify2::CENTER:
        return Variant(int32_t(xlCenter));
      case css::table::CellVertJustify2::BLOCK:
        return Variant(int32_t(xlJustify));
      default:
        return Variant(int32_t(xlBottom));
    }
  });
}

void set_vertical(const Range& r, const Variant& v) {
  sal_Int32 j;
  switch (long_arg(v)) {
    case xlTop:
      j = css::table::CellVertJustify2::TOP;
      break;
    case xlCenter:
      j = css::table::CellVertJustify2::CENTER;
      break;
    case xlBottom:
      j = css::table::CellVertJustify2::BOTTOM;
      break;
    case xlJustify:
      j = css::table::CellVertJustify2::BLOCK;
      break;
    default:
      raise_unable_to_set(u"VerticalAlignment");
  }
  write_prop(r, u"VertJustify", Any(j));
}

Variant orientation(const Range& r) {
  Any o;
  if (!read_prop(r, u"Orientation", o)) return Variant::null();
  css::table::CellOrientation co = css::table::CellOrientation_STANDARD;
  o >>= co;
  if (co == css::table::CellOrientation_STACKED) return Variant(int32_t(xlVertical));
  return get_as<sal_Int32>(r, u"RotateAngle", [](sal_Int32 a) {
    const int32_t deg = int32_t(std::lround(a / 100.0)) % 360;
    if (deg == 0) return Variant(int32_t(xlHorizontal));
    if (deg == 90) return Variant(int32_t(xlUpward));
    if (deg == 270) return Variant(int32_t(xlDownward));
    return Variant(int32_t(deg > 180 ? deg - 360 : deg));
  });
}

void set_orientation(const Range& r, const Variant& v) {
  const int32_t o = long_arg(v);
  int32_t deg;
  if (o == xlVertical) {
    write_prop(r, u"Orientation", Any(css::table::CellOrientation_STACKED));
    return;
  }
  if (o == xlHorizontal)
    deg = 0;
  else if (o == xlUpward)
    deg = 90;
  else if (o == xlDownward)
    deg = -90;
  else if (o >= -90 && o <= 90)
    deg = o;
  else
    raise_unable_to_set(u"Orientation");
  write_prop(r, u"Orientation", Any(css::table::CellOrientation_STANDARD));
  write_prop(r, u"RotateAngle", Any(sal_Int32(((deg + 360) % 360) * 100)));
}

// Column widths and row heights through the office's column and row objects.
// One column or row through the sheet's own collection (one round trip fewer than through a range);
// several through the range's.
Reference<css::beans::XPropertySet> lines_of(const Range& r, const CellRect& a, bool columns) {
  SheetState& s = *r.sheet();
  if (columns ? a.c1 == a.c2 : a.r1 == a.r2) {
    Reference<css::container::XIndexAccess>& all = columns ? s.columns : s.rows;
    if (!all.is()) {
      Reference<css::table::XColumnRowRange> cr(s.sheet, UNO_QUERY_THROW);
      if (columns)
        all.set(cr->getColumns(), UNO_QUERY_THROW);
      else
        all.set(cr->getRows(), UNO_QUERY_THROW);
    }
    return Reference<css::beans::XPropertySet>(all->getByIndex(columns ? a.c1 - 1 : a.r1 - 1),
                                               UNO_QUERY_THROW);
  }
  Reference<css::table::XColumnRowRange> cr(uno_range(s, a), UNO_QUERY_THROW);
  return columns ? Reference<css::beans::XPropertySet>(cr->getColumns(), UNO_QUERY_THROW)
                 : Reference<css::beans::XPropertySet>(cr->getRows(), UNO_QUERY_THROW);
}
Reference<css::beans::XPropertySet> columns_of(const Range& r, const CellRect& a) {
  return lines_of(r, a, true);
}
Reference<css::beans::XPropertySet> rows_of(const Range& r, const CellRect& a) {
  return lines_of(r, a, false);
}

// The size of each line of the first area (columns or rows), one office call per line, stopping at the
// first that differs from the first line.
Variant uniform_size(const Range& r, bool columns) {
  const CellRect& a = r.first();
  if (columns ? a.c1 == a.c2 : a.r1 == a.r2) {
    sal_Int32 v = 0;
    lines_of(r, a, columns)->getPropertyValue(columns ? ou(u"Width") : ou(u"Height")) >>= v;
    return columns ? Variant(column_chars_from_width(v)) : Variant(row_points_from_height(v));
  }
  Reference<css::table::XColumnRowRange> cr(uno_range(*r.sheet(), a), UNO_QUERY_THROW);
  Reference<css::container::XIndexAccess> lines =
      columns ? Reference<css::container::XIndexAccess>(cr->getColumns(), UNO_QUERY_THROW)
              : Reference<css::container::XIndexAccess>(cr->getRows(), UNO_QUERY_THROW);
  const sal_Int32 n = std::min<sal_Int32>(lines->getCount(), 1024);
  const rtl::OUString prop = columns ? ou(u"Width") : ou(u"Height");
  sal_Int32 first = 0;
  for (sal_Int32 i = 0; i < n; ++i) {
    sal_Int32 v = 0;
    Reference<css::beans::XPropertySet>(lines->getByIndex(i), UNO_QUERY_THROW)->getPropertyValue(prop) >>= v;
    if (i == 0)
      first = v;
    else if (v != first)
      return Variant::null();
  }
  return columns ? Variant(column_chars_from_width(first)) : Variant(row_points_from_height(first));
}

// The office's optimal width leaves a margin of 113 twips beside the widest text, wider than the
// application's: taken off again, so that fitted columns have the application's widths.
constexpr sal_Int32 kOfficeFitMargin = 199;

void fit_columns(const Range& r, CellRect a) {
  // Columns past the used area have nothing to fit.
  Reference<css::sheet::XSheetCellCursor> cur = r.sheet()->sheet->createCursor();
  Reference<css::sheet::XUsedAreaCursor> used(cur, UNO_QUERY_THROW);
  used->gotoEndOfUsedArea(false);
  const sal_Int32 last =
      Reference<css::sheet::XCellRangeAddressable>(cur, UNO_QUERY_THROW)->getRangeAddress().EndColumn + 1;
  a.c2 = std::min(a.c2, std::max(a.c1, last));
  columns_of(r, a)->setPropertyValue(ou(u"OptimalWidth"), Any(true));
  Reference<css::container::XIndexAccess> cols(
      Reference<css::table::XColumnRowRange>(uno_range(*r.sheet(), a), UNO_QUERY_THROW)->getColumns(),
      UNO_QUERY_THROW);
  for (sal_Int32 i = 0; i < cols->getCount(); ++i) {
    Reference<css::beans::XPropertySet> c(cols->getByIndex(i), UNO_QUERY_THROW);
    sal_Int32 w = 0;
    c->getPropertyValue(ou(u"Width")) >>= w;
    if (w > kOfficeFitMargin) c->setPropertyValue(ou(u"Width"), Any(w - kOfficeFitMargin));
  }
}

void auto_fit(const Range& r) {
  const GridLimits g = r.sheet()->grid;
  for (const CellRect& a : r.areas()) {
    const bool cols =
        r.lines() == Range::Lines::Columns || (a.r1 == 1 && a.r2 == g.rows && !(a.c1 == 1 && a.c2 == g.cols));
    const bool rows = r.lines() == Range::Lines::Rows || (a.c1 == 1 && a.c2 == g.cols);
    if (cols)
      fit_columns(r, a);
    else if (rows)
      rows_of(r, a)->setPropertyValue(ou(u"OptimalHeight"), Any(true));
    else
      raise_method_failed(u"AutoFit");
  }
}

double points(const Range& r, bool size, bool x) {
  Any a = Reference<css::beans::XPropertySet>(uno_range(*r.sheet(), r.first()), UNO_QUERY_THROW)
              ->getPropertyValue(ou(size ? u"Size" : u"Position"));
  double v = 0;
  if (size) {
    css::awt::Size s;
    a >>= s;
    v = x ? s.Width : s.Height;
  } else {
    css::awt::Point p;
    a >>= p;
    v = x ? p.X : p.Y;
  }
  // Whole pixels, as the application measures.
  return std::round(v * 96.0 / 2540.0) * 0.75;
}

}  // namespace

void add_format_members(DispatchTable<Range>& t) {
  t.get(u"NumberFormat", [](Range& r, CallFrame& f) { f.result() = number_format(r); });
  t.put(u"NumberFormat", [](Range& r, CallFrame& f) { set_number_format(r, f.value()); });
  t.get(u"NumberFormatLocal", [](Range& r, CallFrame& f) { f.result() = number_format(r); });
  t.put(u"NumberFormatLocal", [](Range& r, CallFrame& f) { set_number_format(r, f.value()); });
  t.get(u"Font",
        [](Range& r, CallFrame& f) { f.result() = Variant(make_object<Font>(Ref<Range>(&r)).get()); });
  t.get(u"Interior",
        [](Range& r, CallFrame& f) { f.result() = Variant(make_object<Interior>(Ref<Range>(&r)).get()); });
  t.get(u"Borders", {{u"Index", true}}, [](Range& r, CallFrame& f) {
    int32_t i = 0;
    if (f.given(0)) {
      i = long_arg(f.in(0));
      if (i < xlDiagonalDown || i > xlInsideHorizontal) raise_unable_to_get(u"Item", u"Borders");
    }
    f.result() = Variant(make_object<Border>(Ref<Range>(&r), i).get());
  });
  t.get(u"HorizontalAlignment", [](Range& r, CallFrame& f) { f.result() = horizontal(r); });
  t.put(u"HorizontalAlignment", [](Range& r, CallFrame& f) { set_horizontal(r, f.value()); });
  t.get(u"VerticalAlignment", [](Range& r, CallFrame& f) { f.result() = vertical(r); });
  t.put(u"VerticalAlignment", [](Range& r, CallFrame& f) { set_vertical(r, f.value()); });
  t.get(u"WrapText", [](Range& r, CallFrame& f) {
    f.result() = get_as<sal_Bool>(r, u"IsTextWrapped", [](sal_Bool b) { return Variant(bool(b)); });
  });
  t.put(u"WrapText",
        [](Range& r, CallFrame& f) { write_prop(r, u"IsTextWrapped", Any(bool_arg(f.value()))); });
  t.get(u"IndentLevel", [](Range& r, CallFrame& f) {
    f.result() = get_as<sal_Int16>(r, u"ParaIndent",
                                   [](sal_Int16 v) { return Variant(int32_t(std::lround(v / 353.0))); });
  });
  t.put(u"IndentLevel", [](Range& r, CallFrame& f) {
    const int32_t n = long_arg(f.value());
    if (n < 0 || n > 250) raise_unable_to_set(u"IndentLevel");
    write_prop(r, u"ParaIndent", Any(sal_Int16(n * 353)));
  });
  t.get(u"Orientation", [](Range& r, CallFrame& f) { f.result() = orientation(r); });
  t.put(u"Orientation", [](Range& r, CallFrame& f) { set_orientation(r, f.value()); });
  t.get(u"Locked", [](Range& r, CallFrame& f) {
    f.result() = get_as<css::util::CellProtection>(
        r, u"CellProtection", [](const css::util::CellProtection& p) { return Variant(bool(p.IsLocked)); });
  });
  t.put(u"Locked", [](Range& r, CallFrame& f) {
    css::util::CellProtection p;
    r.properties()->getPropertyValue(ou(u"CellProtection")) >>= p;
    p.IsLocked = bool_arg(f.value());
    write_prop(r, u"CellProtection", Any(p));
  });
  t.get(u"ColumnWidth", [](Range& r, CallFrame& f) { f.result() = uniform_size(r, true); });
  t.put(u"ColumnWidth", [](Range& r, CallFrame& f) {
    const double chars = double_arg(f.value());
    if (!(chars >= 0 && chars <= 255)) raise_unable_to_set(u"ColumnWidth");
    const sal_Int32 w = column_width_from_chars(chars);
    if (defer_column_width(r, w)) return;
    for (const CellRect& a : r.areas()) columns_of(r, a)->setPropertyValue(ou(u"Width"), Any(w));
  });
  t.get(u"RowHeight", [](Range& r, CallFrame& f) { f.result() = uniform_size(r, false); });
  t.put(u"RowHeight", [](Range& r, CallFrame& f) {
    const double pt = double_arg(f.value());
    if (!(pt >= 0 && pt <= 409)) raise_unable_to_set(u"RowHeight");
    const sal_Int32 h = row_height_from_points(pt);
    for (const CellRect& a : r.areas()) rows_of(r, a)->setPropertyValue(ou(u"Height"), Any(h));
  });
  t.get(u"Width", [](Range& r, CallFrame& f) { f.result() = points(r, true, true); });
  t.get(u"Height", [](Range& r, CallFrame& f) { f.result() = points(r, true, false); });
  t.get(u"Left", [](Range& r, CallFrame& f) { f.result() = points(r, false, true); });
  t.get(u"Top", [](Range& r, CallFrame& f) { f.result() = points(r, false, false); });
  t.method(u"AutoFit", {}, [](Range& r, CallFrame& f) {
    auto_fit(r);
    f.result() = true;
  });
}

}  // namespace lorvane::livehost
