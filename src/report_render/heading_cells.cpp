// The heading cells: corner block, coordinate names, nested key headings with their merges, fonts,
// texts, level colours and frames.
#include "lorvane/dispatch.h"
#include "ranges/formatting_operations.h"
#include "report_render/heading_text.h"
#include "report_render/renderer.h"
#include "runtime/convert.h"

namespace lorvane::report_render {

namespace {

constexpr int32_t xlDouble = -4119;
constexpr int32_t kWhite = 2, kGrey = 15;

// The four colours repeat, so neighbouring levels differ: 37 for position 3, then 35, 36, 40 and
// 37 again. color_headings asks for positions from 3 up.
int32_t level_color_index(int32_t p) {
  switch (p % 4) {
    case 0:
      return 35;
    case 1:
      return 36;
    case 2:
      return 40;
    default:
      return 37;
  }
}

}  // namespace

// Needs the sizes, column widths, row heights and both heading tables in place. X position p sits
// in row am_ - p, with position 1 also taking row am_; Y position p sits in column dy_ - p + 1. Y
// position 1 is also addressed as al_, so al_ and dy_ must name the same column.
void Renderer::write_headings() {
  // `mode` still decides below whether runs are merged, while `text_mode` affects the composed
  // text alone.
  const int32_t mode = params_.crdval_mode;
  // Readable headings store no line feeds of their own: the cells wrap the words they were sized for.
  const int32_t text_mode = params_.readable && mode == kHeadingWrapped ? kHeadingOneLine : mode;
  const bool labelled = params_.readable && !params_.total_label.empty();
  // Just the innermost part gets the total label; empty outer parts stay empty. The heading table
  // itself is unchanged, so color_headings still treats a labelled key as empty.
  auto key1 = [&](const HeadingTable& t, int32_t j) -> const String& {
    return labelled && t.text(1, j).empty() ? params_.total_label : t.text(1, j);
  };
  const double m = wc_.m;
  const std::vector<String>& names_x = r_.coord_names(true);
  const std::vector<String>& names_y = r_.coord_names(false);
  auto put_text = [](const Variant& range, String text) { put(range, u"Value", Variant(std::move(text))); };

  // 1. Corner block.
  Variant corner = block(ge_ + 1, 1, am_, dy_);
  ranges::set_outline(corner, 5);
  ranges::set_borders(corner, 10000, 1);
  ranges::set_fill_color(corner, Variant(int32_t(kWhite)));
  // 2 and 3. X coordinate names, right-aligned in the column of Y position 1.
  Variant name_column = block(ge_ + 1, al_, am_ - 1, al_);
  ranges::set_outline(name_column, 5);
  set_font(name_column, kTahoma, 8);
  ranges::set_text_formatting(name_column, u"b a20 w");
  // The calibration has to match the font set on the cells, since the text is fitted with it.
  const FontCalibration& tahoma_bold = fonts_.font(kTahoma, 8, true);
  for (int32_t p = 1; p <= dx_; ++p) {
    // X position 1 spans two rows, and the lower one, of height hc, holds the name of Y position
    // 1. With hx[1] = 60 and hc = 15, 45 remain for this name.
    const double height = p == 1 ? sizes_.hx[1] - sizes_.hc : sizes_.hx[size_t(p)];
    put_text(cell(am_ - p, al_), compose_heading_text(names_x[size_t(p)], text_mode, kNameFlags, height,
                                                      sizes_.wy[1] - m, tahoma_bold));
  }
  // 4. Y coordinate names, upward.
  const FontCalibration& lucida_bold = fonts_.font(kLucidaConsole, 8, true);
  double band = 0;
  for (int32_t p = 1; p <= dx_; ++p) band += sizes_.hx[size_t(p)];
  for (int32_t p = 1; p <= dy_; ++p) {
    // The first Y name gets the single cell below the X names; the others take the full height of
    // the corner block, hence `band`.
    Variant target = p == 1 ? cell(am_, al_) : block(ge_ + 1, dy_ - p + 1, am_, dy_ - p + 1);
    const double length = p == 1 ? sizes_.hc : band;
    if (p > 1) call(target, u"Merge");
    set_font(target, kLucidaConsole, 8);
    ranges::set_text_formatting(target, u"b a02 w o90");
    Variant first = p == 1 ? target : cell(ge_ + 1, dy_ - p + 1);
    // These names run upward, so the column width limits how many lines fit and the height limits
    // the length of a line, the reverse of the X names.
    put_text(first, compose_heading_text(names_y[size_t(p)], text_mode, kNameFlags, sizes_.wy[size_t(p)],
                                         length - m, lucida_bold));
  }
  // 5 and 6. Fonts and alignment of the X heading rows.
  Variant inner_row = block(am_ - 1, al_ + 1, am_ - 1, al_ + nx_);
  set_font(inner_row, kLucidaConsole, 8);
  ranges::set_text_formatting(inner_row, u"a12 w o90");
  for (int32_t p = 2; p <= dx_; ++p) {
    Variant r = block(am_ - p, al_ + 1, am_ - p, al_ + nx_);
    set_font(r, kTahoma, outer_heading_size(p));
    ranges::set_text_formatting(r, u"a00 w");
  }
  // 7. X key headings, right to left so that each run knows its width when its first column is reached.
  {
    // acc[p] gathers the width of the run at position p. For widths 10, 20, 30 and outer runs over
    // columns 1-2 and 3, acc[2] is 30 at column 3, is reset, then reaches 20 and 30 at column 1,
    // where the first run is written.
    std::vector<double> acc(size_t(dx_) + 2, 0);
    const FontCalibration& reg = fonts_.font(kLucidaConsole, 8, false);
    const FontCalibration& bold = fonts_.font(kLucidaConsole, 8, true);
    for (int32_t j = nx_; j >= 1; --j) {
      acc[1] = col_w_[size_t(j)];
      if (dx_ > 1) acc[2] += acc[1];
      Variant inner = block(am_ - 1, al_ + j, am_, al_ + j);
      call(inner, u"Merge");
      put_text(cell(am_ - 1, al_ + j), compose_heading_text(key1(tx_, j), text_mode, kInnerKeyFlags, acc[1],
                                                            sizes_.hx[1] - m, bx_[size_t(j)] ? bold : reg));
      for (int32_t p = 2; p <= dx_; ++p) {
        const int32_t s = tx_.span(p, j);
        // A change in an outer part starts new runs at all inner positions too, so where position
        // p continues a run, the positions outside it do as well.
        if (s == 0) break;
        // The finished width is passed outward before it is reset below, so each outer run sums
        // the runs it contains.
        if (p < dx_) acc[size_t(p) + 1] += acc[size_t(p)];
        const FontCalibration& f = fonts_.font(kTahoma, outer_heading_size(p), false);
        String text = compose_heading_text(tx_.text(p, j), text_mode, kOuterKeyFlags, sizes_.hx[size_t(p)],
                                           acc[size_t(p)] - m, f);
        Variant span = block(am_ - p, al_ + j, am_ - p, al_ + j + s - 1);
        // In this mode the text goes into each cell of the run and nothing is merged; otherwise
        // the run becomes one merged cell with the text in its first cell.
        if (mode == 2) {
          put_text(span, std::move(text));
        } else {
          if (s > 1) call(span, u"Merge");
          put_text(cell(am_ - p, al_ + j), std::move(text));
        }
        // The frame reaches down to row am_, so it encloses the run at position 2 together with
        // the position 1 headings under it.
        if (p == 2) ranges::set_borders(block(am_ - 2, al_ + j, am_, al_ + j + s - 1), 200202, 2);
        acc[size_t(p)] = 0;
      }
    }
  }
  // 8 and 9. Fonts and alignment of the Y heading columns.
  Variant inner_column = block(am_ + 1, al_, am_ + ny_, al_);
  set_font(inner_column, kTahoma, 8);
  ranges::set_text_formatting(inner_column, u"a00 w");
  for (int32_t p = 2; p <= dy_; ++p) {
    Variant c = block(am_ + 1, dy_ - p + 1, am_ + ny_, dy_ - p + 1);
    set_font(c, kLucidaConsole, outer_heading_size(p));
    ranges::set_text_formatting(c, u"a00 w o90");
  }
  // 10. Y key headings, bottom to top.
  {
    // Same scheme as for the X runs, with row heights in place of column widths.
    std::vector<double> acc(size_t(dy_) + 2, 0);
    const FontCalibration& reg = fonts_.font(kTahoma, 8, false);
    const FontCalibration& bold = fonts_.font(kTahoma, 8, true);
    for (int32_t i = ny_; i >= 1; --i) {
      acc[1] = row_h_[size_t(i)];
      if (dy_ > 1) acc[2] += acc[1];
      // Inner Y keys are written across, so the row height limits the lines and the column width
      // their length. The outer Y keys below run upward and swap the two.
      put_text(cell(am_ + i, al_), compose_heading_text(key1(ty_, i), text_mode, kInnerKeyFlags, acc[1],
                                                        sizes_.wy[1] - m, by_[size_t(i)] ? bold : reg));
      for (int32_t p = 2; p <= dy_; ++p) {
        const int32_t s = ty_.span(p, i);
        if (s == 0) break;
        if (p < dy_) acc[size_t(p) + 1] += acc[size_t(p)];
        const FontCalibration& f = fonts_.font(kLucidaConsole, outer_heading_size(p), false);
        String text = compose_heading_text(ty_.text(p, i), text_mode, kOuterKeyFlags, sizes_.wy[size_t(p)],
                                           acc[size_t(p)] - m, f);
        // Outer positions lie further left: with dy_ = 3, position 2 is column 2 and position 3 is
        // column 1.
        const int32_t c = dy_ - p + 1;
        Variant span = block(am_ + i, c, am_ + i + s - 1, c);
        if (mode == 2) {
          put_text(span, std::move(text));
        } else {
          if (s > 1) call(span, u"Merge");
          put_text(cell(am_ + i, c), std::move(text));
        }
        if (p == 2) ranges::set_borders(block(am_ + i, dy_ - 1, am_ + i + s - 1, dy_), 202200, 2);
        acc[size_t(p)] = 0;
      }
    }
  }
  // 11 and 12. Level colours.
  color_headings(true);
  color_headings(false);
  // 13. Outer frames.
  ranges::set_borders(block(ge_ + 1, 1, am_, dy_ + nx_), 202202, 2);
  // The frames come after color_headings, which sets borders on single blocks that can touch the
  // same outer edges.
  ranges::set_borders(block(ge_ + 1, 1, am_ + ny_, dy_), 202202, 2);
}

// Works from the outermost position inwards because each level reads the colour of the level
// outside it back from the sheet.
void Renderer::color_headings(bool is_x) {
  const HeadingTable& t = is_x ? tx_ : ty_;
  const int32_t n = is_x ? dx_ : dy_;
  for (int32_t p = n; p >= 1; --p) {
    int32_t prev = 0, prev_parent = 0, parent = 0;
    for (int32_t j = 1; j <= t.count();) {
      // j steps from run start to run start; the minimum of 1 keeps the loop advancing.
      const int32_t s = std::max(1, t.span(p, j));
      Variant blk;
      if (is_x) {
        const int32_t rows_in_block = p == 1 ? 2 : 1;
        blk = block(am_ - p, al_ + j, am_ - p + rows_in_block - 1, al_ + j + s - 1);
      } else {
        blk = block(am_ + j, dy_ - p + 1, am_ + j + s - 1, dy_ - p + 1);
      }
      // The outermost position has no parent, so `parent` stays 0 there and its runs count as
      // having the same parent.
      if (p < n) {
        Variant outer = is_x ? cell(am_ - p - 1, al_ + j) : cell(am_ + j, dy_ - p);
        parent = runtime::to_long(get(get(outer, u"Interior"), u"ColorIndex"));
      }
      int32_t color = 0;
      // An empty part takes over the colour of the heading outside it, so the two look like one
      // area.
      if (p < n && t.text(p, j).empty()) {
        color = parent;
        ranges::set_borders(blk, is_x ? 100000 : 100, 1);
        if (j > 1 && t.text(p, j - 1).empty() && color != kWhite && prev != kWhite)
          ranges::set_borders(blk, is_x ? 200 : 200000, 1);
      } else if (p < 3) {
        color = kWhite;
      } else if (prev != 0 && prev != kWhite && prev != kGrey && parent == prev_parent) {
        color = kGrey;
      } else {
        color = level_color_index(p);
      }
      // Equal neighbours can occur where the parent colour changes, such as 37 ending one group
      // and 37 opening the next; the double line keeps them apart. Non-empty headings at positions
      // 1 and 2 are all white, so they are exempt.
      if (p > 2 && color == prev) ranges::set_borders_style(blk, is_x ? 200 : 200000, xlDouble);
      put(get(blk, u"Interior"), u"ColorIndex", Variant(color));
      prev = color;
      prev_parent = parent;
      j += s;
    }
  }
}

}  // namespace lorvane::report_render
