/*
 * Reads and writes cell formatting for Font, Interior, Border and Borders. Each invoke checks that
 * its range is live, then finds the member by name in a table built once per class. Reads end in
 * read_format_rects, which gives the value all styles share, or Null when they differ. Writes turn
 * the argument into a small edit of a Style, and conversion and validation come before the
 * protection check and the first changed cell. Font and Interior write whole areas through
 * write_format; Border writes strips of cells through write_format_rect and so makes the
 * protection check and the call to changed itself.
 */
#include <algorithm>
#include <cmath>

#include "host/host_error.h"
#include "host/host_objects.h"
#include "host/palette.h"
#include "host/sheet_engine.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::host {

// Several areas are read as one set, so the result is Null as soon as two areas disagree.
Variant Range::read_format(const std::function<Variant(const Style&)>& get) const {
  return read_format_rects(areas(), get);
}

// The rectangle need not be one of the range's areas: Border::get passes the strip of cells that
// carries one edge.
Variant Range::read_format_area(const Rect& r, const std::function<Variant(const Style&)>& get) const {
  return read_format_rects({r}, get);
}

// Values are compared, not style ids: two cells with different styles that are both bold still
// read as True. If no style is visited, the result is a default Variant.
Variant Range::read_format_rects(const std::vector<Rect>& rects,
                                 const std::function<Variant(const Style&)>& get) const {
  const StyleTable& styles = sheet_->book->styles;
  Variant common;
  bool first_seen = false, mixed = false;
  // Many cells share a style id, so each id is passed to get once and later cells with it cost
  // only this lookup.
  std::vector<uint32_t> seen;
  for (const Rect& r : rects) {
    sheet_->cells.for_each_style(r, [&](uint32_t id) {
      // The callback returns nothing and so cannot stop the walk; after a mismatch it just does no
      // more work, and the break below skips the remaining rectangles.
      if (mixed) return;
      if (std::find(seen.begin(), seen.end(), id) != seen.end()) return;
      seen.push_back(id);
      Variant v = get(styles.get(id));
      if (!first_seen) {
        common = v;
        first_seen = true;
      } else if (!same(common, v)) {
        mixed = true;
      }
    });
    if (mixed) break;
  }
  return mixed ? Variant::null() : common;
}

// Does the bare edit of one rectangle. The caller must check protection before the first call and
// call changed after the last, as Border::set does around its strips.
void Range::write_format_rect(const Rect& r, const std::function<void(Style&)>& edit) {
  StyleEdit e(sheet_->book->styles, edit);
  sheet_->cells.apply_style(r, e);
}

// The protection check precedes the first edit, so a refused write leaves every area as it was.
// One StyleEdit serves all the areas, and changed runs once at the end.
void Range::write_format(const std::function<void(Style&)>& edit) {
  std::vector<Rect> rs = areas();
  check_unprotected(*sheet_, Permission::FormatCells);
  StyleEdit e(sheet_->book->styles, edit);
  for (const Rect& r : rs) sheet_->cells.apply_style(r, e);
  changed(*sheet_);
}

namespace {

// Accepts -4105, -4142 and 1 to 56; 0 or 57 raises. Font and Interior each fold one of the two
// negative codes into the other before storing it.
int32_t color_index_arg(const Variant& v) {
  int32_t x = long_arg(v);
  if (x == -4105 || x == -4142 || (x >= 1 && x <= 56)) return x;
  raise_host_error();
}

// The Long RGB of a palette entry.
int32_t palette_color(int32_t index) {
  static constexpr uint32_t kPalette[56] = {
      0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
      0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
      0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
      0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
      0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
      0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
  // Keeps index - 1 inside the table; the negative codes a style may hold also come out as 0 here.
  if (index < 1 || index > 56) return 0;
  uint32_t rgb = kPalette[index - 1];
  // Swaps the outer bytes so that the first component of the table entry lands in the lowest byte.
  // Index 46 holds 0xFF6600 and returns 0x0066FF, which is 26367.
  return static_cast<int32_t>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

}  // namespace

int32_t host_palette_color(int32_t index) {
  return palette_color(index);
}

// The table is built on the first call and shared by all Font objects, so handlers must take the
// Font as a parameter and never capture one.
void Font::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  range_->check_live();
  static const DispatchTable<Font> table = [] {
    DispatchTable<Font> t;
    // Registers both directions of a property. The get function picks a field from a Style;
    // make_edit validates the assigned value and returns the edit. Because make_edit runs as the
    // argument of write_format, a bad value raises before protection is looked at.
    auto prop = [&t](StringView name, std::function<Variant(const Style&)> get,
                     std::function<std::function<void(Style&)>(const Variant&)> make_edit) {
      t.get(name, [get](Font& f, CallFrame& c) { c.result() = f.range_->read_format(get); });
      t.put(name, [make_edit](Font& f, CallFrame& c) { f.range_->write_format(make_edit(c.value())); });
    };
    prop(
        u"Name", [](const Style& s) { return Variant(s.font_name); },
        [](const Variant& v) {
          String n = text_arg(v);
          if (n.empty() || n.size() > 31) raise_unable_to_set(u"Name", u"Font");
          return [n](Style& s) { s.font_name = n; };
        });
    prop(
        u"Size", [](const Style& s) { return Variant(s.font_size); },
        [](const Variant& v) {
          double d = double_arg(v);
          // Written as a negated range test so that NaN, which fails both comparisons, is refused
          // too.
          if (!(d >= 1 && d <= 409)) raise_unable_to_set(u"Size", u"Font");
          // For example 10.3 doubles to 20.6, rounds to 21 and is stored as 10.5, while 10.2 is
          // stored as 10.
          d = std::round(d * 2) / 2;  // the application keeps half points
          return [d](Style& s) { s.font_size = d; };
        });
    prop(
        u"Bold", [](const Style& s) { return Variant(s.bold); },
        [](const Variant& v) {
          bool b = bool_arg(v);
          return [b](Style& s) { s.bold = b; };
        });
    prop(
        u"Italic", [](const Style& s) { return Variant(s.italic); },
        [](const Variant& v) {
          bool b = bool_arg(v);
          return [b](Style& s) { s.italic = b; };
        });
    prop(
        u"Underline", [](const Style& s) { return Variant(s.underline); },
        [](const Variant& v) {
          // A Boolean is mapped by hand, True to 2 and False to -4142; any other value must be one
          // of the five codes tested next.
          int32_t u = v.is(VarType::Boolean) ? (v.boolean() ? 2 : -4142) : long_arg(v);
          if (u != -4142 && u != 2 && u != -4119 && u != 4 && u != 5)
            raise_unable_to_set(u"Underline", u"Font");
          return [u](Style& s) { s.underline = u; };
        });
    prop(
        u"ColorIndex", [](const Style& s) { return Variant(s.font_color); },
        [](const Variant& v) {
          int32_t c = color_index_arg(v);
          // A font never stores -4142 from here: assigning it stores -4105, which is also what a
          // later read returns.
          return [c](Style& s) { s.font_color = c == -4142 ? -4105 : c; };
        });
    // The style holds a palette index, not a colour, so reading Color after setting it gives the
    // chosen palette entry, which may differ from the value assigned. An index that is not
    // positive reads as 0.
    prop(
        u"Color",
        [](const Style& s) { return Variant(double(s.font_color > 0 ? palette_color(s.font_color) : 0)); },
        [](const Variant& v) {
          int32_t c = nearest_palette_index(long_arg(v));
          return [c](Style& s) { s.font_color = c; };
        });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

// Both colour properties and Pattern rest on the single field fill_color. Pattern is derived from
// it and has only a getter.
void Interior::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  range_->check_live();
  static const DispatchTable<Interior> table = [] {
    DispatchTable<Interior> t;
    t.get(u"ColorIndex", [](Interior& i, CallFrame& c) {
      c.result() = i.range_->read_format([](const Style& s) { return Variant(s.fill_color); });
    });
    t.put(u"ColorIndex", [](Interior& i, CallFrame& c) {
      int32_t x = color_index_arg(c.value());
      // The opposite folding to Font: here -4105 is stored as -4142.
      i.range_->write_format([x](Style& s) { s.fill_color = x == -4105 ? -4142 : x; });
    });
    t.get(u"Color", [](Interior& i, CallFrame& c) {
      c.result() = i.range_->read_format([](const Style& s) {
        // A fill without a positive palette index reads as 16777215, which is 0xFFFFFF.
        return Variant(double(s.fill_color > 0 ? palette_color(s.fill_color) : 16777215));
      });
    });
    t.put(u"Color", [](Interior& i, CallFrame& c) {
      int32_t x = nearest_palette_index(long_arg(c.value()));
      i.range_->write_format([x](Style& s) { s.fill_color = x; });
    });
    t.get(u"Pattern", [](Interior& i, CallFrame& c) {
      c.result() =
          i.range_->read_format([](const Style& s) { return Variant(s.fill_color > 0 ? 1 : -4142); });
    });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

namespace {
// Selectors that let one get and one set serve all three border properties. The switches below
// treat any other value as the colour index.
constexpr int kLineStyle = 0, kWeight = 1, kColorIndex = 2;

bool valid_line_style(int32_t x) {
  return x == 1 || x == -4115 || x == 4 || x == 5 || x == -4118 || x == -4119 || x == 13 || x == -4142;
}
bool valid_weight(int32_t x) {
  return x == 1 || x == 2 || x == -4138 || x == 4;
}

Variant field_of(const BorderLine& b, int field) {
  switch (field) {
    case kLineStyle:
      return Variant(b.line_style);
    case kWeight:
      return Variant(b.weight);
    default:
      return Variant(b.color_index);
  }
}

// Changes one field of a line and adjusts the others so that the line stays consistent.
void set_field(BorderLine& b, int field, int32_t v) {
  switch (field) {
    case kLineStyle:
      b.line_style = v;
      // Removing the line also resets its weight and colour, so a line drawn here later does not
      // inherit the old ones.
      if (v == -4142) b.weight = 2, b.color_index = -4105;
      break;
    case kWeight:
      b.weight = v;
      if (b.none()) b.line_style = 1;  // a weight on no line draws a continuous one
      break;
    default:
      b.color_index = v;
      // A colour on no line draws one as well, with the weight the BorderLine already holds.
      if (b.none()) b.line_style = 1;
      break;
  }
}
}  // namespace

// Reads the first area only, whereas set writes them all. Each index maps to a strip of cells and
// a slot in their styles: for rows 2 to 4 and columns 2 to 5, index 7 reads kLeft of column 2, and
// index 11 reads kRight of columns 2 to 4.
Variant Border::get(int field) const {
  Rect r = range_->first();
  auto read = [&](const Rect& part, BorderSlot slot) {
    return range_->read_format_area(
        part, [slot, field](const Style& s) { return field_of(s.borders[slot], field); });
  };
  auto edge = [&](int32_t index) -> Variant {
    switch (index) {
      case 5:
        return read(r, kDiagDown);
      case 6:
        return read(r, kDiagUp);
      case 7:
        return read(Rect{r.r1, r.c1, r.r2, r.c1}, kLeft);
      case 8:
        return read(Rect{r.r1, r.c1, r.r1, r.c2}, kTop);
      case 9:
        return read(Rect{r.r2, r.c1, r.r2, r.c2}, kBottom);
      case 10:
        return read(Rect{r.r1, r.c2, r.r2, r.c2}, kRight);
      case 11:
        // A single column has no inner vertical line, so the answer is the field of a default
        // BorderLine rather than Null.
        if (r.c1 == r.c2) return field_of(BorderLine{}, field);
        // The last column is left out because its right side is the outer edge. Reading one side
        // of each inner line is enough for lines drawn by set, which writes both sides.
        return read(Rect{r.r1, r.c1, r.r2, r.c2 - 1}, kRight);
      case 12:
        if (r.r1 == r.r2) return field_of(BorderLine{}, field);
        return read(Rect{r.r1, r.c1, r.r2 - 1, r.c2}, kBottom);
    }
    return Variant::null();
  };
  // Index 0 stands for the whole collection. The four outer edges must agree or the result is
  // Null; the inner edges 11 and 12 are not consulted.
  if (index_ != 0) return edge(index_);
  Variant common = edge(7);
  for (int32_t i : {8, 9, 10})
    if (!same(edge(i), common)) return Variant::null();
  return common;
}

void Border::set(int field, const Variant& v) {
  int32_t x = long_arg(v);
  // A Boolean line style means line or no line: True becomes 1 and False -4142, in place of the
  // number long_arg made of it.
  if (field == kLineStyle && v.is(VarType::Boolean)) x = v.boolean() ? 1 : -4142;
  if (field == kLineStyle && !valid_line_style(x)) raise_unable_to_set(u"LineStyle", u"Border");
  if (field == kWeight && !valid_weight(x)) raise_unable_to_set(u"Weight", u"Border");
  if (field == kColorIndex) {
    // Folded so that the stored colour is -4105 or 1 to 56. Assigning -4142 as a colour therefore
    // does not remove the line.
    if (x == -4142) x = -4105;
    if (x != -4105 && (x < 1 || x > 56)) raise_unable_to_set(u"ColorIndex", u"Border");
  }
  std::vector<Rect> rs = range_->areas();
  check_unprotected(range_->sheet(), Permission::FormatCells);
  // The grid size tells whether a block has a neighbour below or to the right; row 1 and column 1
  // are the limits on the other two sides.
  GridSize g = range_->grid();
  auto apply = [&](const Rect& part, BorderSlot slot) {
    range_->write_format_rect(part, [slot, field, x](Style& s) { set_field(s.borders[slot], field, x); });
  };
  // An edge shared with a neighbour is the neighbour's edge too, so both sides read the same line.
  auto edge = [&](const Rect& r, int32_t index) {
    switch (index) {
      case 5:
        apply(r, kDiagDown);
        break;
      case 6:
        apply(r, kDiagUp);
        break;
      case 7:
        apply(Rect{r.r1, r.c1, r.r2, r.c1}, kLeft);
        // The neighbouring cells lie outside the range, yet their styles change too. For a block
        // starting at column 3, kRight of column 2 is written; a block at column 1 has no such
        // neighbour.
        if (r.c1 > 1) apply(Rect{r.r1, r.c1 - 1, r.r2, r.c1 - 1}, kRight);
        break;
      case 8:
        apply(Rect{r.r1, r.c1, r.r1, r.c2}, kTop);
        if (r.r1 > 1) apply(Rect{r.r1 - 1, r.c1, r.r1 - 1, r.c2}, kBottom);
        break;
      case 9:
        apply(Rect{r.r2, r.c1, r.r2, r.c2}, kBottom);
        if (r.r2 < g.rows) apply(Rect{r.r2 + 1, r.c1, r.r2 + 1, r.c2}, kTop);
        break;
      case 10:
        apply(Rect{r.r1, r.c2, r.r2, r.c2}, kRight);
        if (r.c2 < g.cols) apply(Rect{r.r1, r.c2 + 1, r.r2, r.c2 + 1}, kLeft);
        break;
      case 11:
        // For columns 2 to 4 this writes kRight of 2 and 3 and kLeft of 3 and 4, so both inner
        // lines are set from both sides. A single column has no inner line and nothing is written.
        if (r.c1 < r.c2) {
          apply(Rect{r.r1, r.c1, r.r2, r.c2 - 1}, kRight);
          apply(Rect{r.r1, r.c1 + 1, r.r2, r.c2}, kLeft);
        }
        break;
      case 12:
        if (r.r1 < r.r2) {
          apply(Rect{r.r1, r.c1, r.r2 - 1, r.c2}, kBottom);
          apply(Rect{r.r1 + 1, r.c1, r.r2, r.c2}, kTop);
        }
        break;
    }
  };
  for (const Rect& r : rs) {
    if (index_ != 0) {
      edge(r, index_);
    } else {
      // A collection-wide assignment draws the outer and inner edges but leaves the diagonals, 5
      // and 6, alone.
      for (int32_t i : {7, 8, 9, 10, 11, 12}) edge(r, i);
    }
  }
  changed(range_->sheet());
}

void Border::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  range_->check_live();
  static const DispatchTable<Border> table = [] {
    DispatchTable<Border> t;
    t.get(u"LineStyle", [](Border& b, CallFrame& c) { c.result() = b.get(kLineStyle); });
    t.put(u"LineStyle", [](Border& b, CallFrame& c) { b.set(kLineStyle, c.value()); });
    t.get(u"Weight", [](Border& b, CallFrame& c) { c.result() = b.get(kWeight); });
    t.put(u"Weight", [](Border& b, CallFrame& c) { b.set(kWeight, c.value()); });
    t.get(u"ColorIndex", [](Border& b, CallFrame& c) { c.result() = b.get(kColorIndex); });
    t.put(u"ColorIndex", [](Border& b, CallFrame& c) { b.set(kColorIndex, c.value()); });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

// Item creates a Border for one edge, while the line properties go through a temporary Border with
// index 0, which covers the whole set.
void Borders::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  range_->check_live();
  static const DispatchTable<Borders> table = [] {
    DispatchTable<Borders> t;
    auto item = [](Borders& b, CallFrame& c) {
      int32_t i = long_arg(c.arg(0));
      // These are the indexes the edge switches in Border know. The check also keeps 0, the marker
      // for the whole collection, from coming in as an item.
      if (i < 5 || i > 12) raise_unable_to_get(u"Item", u"Borders");
      c.result() = Variant(ObjectRef(new Border(b.range_, i)).get());
    };
    t.get(u"Item", {{u"Index"}}, item);
    t.get(u"_Default", {{u"Index"}}, item);
    t.get(u"", {{u"Index"}}, item);
    // Matches the six edges, 7 to 12, that a collection-wide assignment writes; the diagonals can
    // still be fetched through Item.
    t.get(u"Count", [](Borders&, CallFrame& c) { c.result() = Variant(6); });
    t.get(u"LineStyle", [](Borders& b, CallFrame& c) { c.result() = Border(b.range_, 0).get(kLineStyle); });
    t.put(u"LineStyle", [](Borders& b, CallFrame& c) { Border(b.range_, 0).set(kLineStyle, c.value()); });
    t.get(u"Weight", [](Borders& b, CallFrame& c) { c.result() = Border(b.range_, 0).get(kWeight); });
    t.put(u"Weight", [](Borders& b, CallFrame& c) { Border(b.range_, 0).set(kWeight, c.value()); });
    t.get(u"ColorIndex", [](Borders& b, CallFrame& c) { c.result() = Border(b.range_, 0).get(kColorIndex); });
    t.put(u"ColorIndex", [](Borders& b, CallFrame& c) { Border(b.range_, 0).set(kColorIndex, c.value()); });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::host
