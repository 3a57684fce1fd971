/*
 * Works out how large the heading band around a report's value grid has to be, and widens value
 * columns and rows whose headings need more room. compute_heading_sizes works on running sizes in
 * points: position 1 of both axes first, then the outer positions, then the coordinate names in
 * the corner, the optional readable pass and finally the caps. Later steps read what earlier ones
 * left behind, so their order matters. Character counts become points, and points become counts,
 * through the calibrated fonts of HeadingFonts. heading_band_width settles on one width for a
 * whole set of position-1 headings, so that a few long ones need not stretch the band.
 */
#include "report_render/heading_sizes.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "report_render/text_wrap.h"
#include "runtime/runtime_error.h"

namespace lorvane::report_render {

namespace {

int32_t wrapped_lines(StringView text, int32_t max_lines, int32_t width) {
  return wrap_text(text, max_lines, width).line_count;
}

// Floors to a 32-bit integer and raises an overflow error outside that range. The test is negated
// so that a NaN, which fails both comparisons, raises as well instead of reaching the cast.
int32_t floor_long(double x) {
  const double f = std::floor(x);
  if (!(f >= -2147483648.0 && f <= 2147483647.0)) runtime::raise_runtime_error(runtime::kOverflow);
  return int32_t(f);
}

// Width of the longest run of non-blank characters of `text` plus `extra` characters, with one character
// to spare (the metrics are averages), and the margin; 0 for a text of blanks only.
double longest_word_width(StringView text, const FontCalibration& f, int32_t extra, double m) {
  int32_t longest = 0, run = 0;
  for (char16_t c : text) {
    run = (c == u' ' || c == u'\n' || c == u'\r' || c == u'\t') ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  // `extra` carries the indentation of a key: a longest word of 9 characters at depth 1 is
  // measured as 9 + 2 + 1 = 12 characters. Blank text returns 0 without the margin, so it can't
  // push up a maximum.
  return longest == 0 ? 0 : text_width(longest + extra + 1, f.cw, f.allowance) + m;
}

}  // namespace

// Works on a copy, so the caller's table keeps its empty texts; only position 1 is filled.
HeadingTable with_total_label(const HeadingTable& t, StringView label) {
  HeadingTable out = t;
  for (int32_t j = 1; j <= t.count(); ++j)
    if (out.text(1, j).empty()) out.text_ref(1, j) = String(label);
  return out;
}

// Solves the straight line through two measured widths. With w1 = 10 and w11 = 60, k is 10 / 50 =
// 0.2, mu is 0.2 * 10 - 1 = 1 and m is 5 points; column_width(60) then gives 0.2 * 60 - 1 = 11
// again. Equal widths have no such line and raise division by zero.
WidthCalibration WidthCalibration::from_widths(double w1, double w11) {
  if (w11 == w1) runtime::raise_runtime_error(runtime::kDivisionByZero);
  WidthCalibration c;
  c.k = 10 / (w11 - w1);
  c.mu = c.k * w1 - 1;
  c.m = c.mu / c.k;
  return c;
}

// Returns, in whole points and without the margin, a width that the share `wp` of the headings can
// live with, given the lines each has available. Headings beyond that share get less than they
// asked for, and the caller makes up for it by growing their column or row. Needs at least one
// position, since both branches look up a largest requirement.
double heading_band_width(const HeadingTable& t, const std::vector<int32_t>& lines, StringView font_name,
                          const std::vector<bool>& bold, double wp, HeadingFonts& fonts) {
  const int32_t n = t.count();
  const FontCalibration regular = fonts.font(font_name, 8, false);
  const FontCalibration heavy = fonts.font(font_name, 8, true);
  wp = std::clamp(wp, 0.0, 1.0);
  // The tiny subtraction stops rounding noise in the product from asking for one position more.
  // With n = 200 and wp = 0.975, need is 195, so up to five headings may want more than the chosen
  // width.
  const int64_t need = int64_t(std::ceil((wp - 1e-14) * n));
  std::vector<double> d(size_t(n) + 1);
  bool any_bold = false;
  for (int32_t i = 1; i <= n; ++i) {
    IndentPath ip = indent_path(t.text(1, i));
    // The tail is fitted without its indentation, which then comes back as two characters per
    // level.
    const int32_t c = min_line_width(ip.tail, lines[size_t(i)], 0) + 2 * ip.depth;
    const FontCalibration& f = bold[size_t(i)] ? heavy : regular;
    any_bold = any_bold || bold[size_t(i)];
    d[size_t(i)] = text_width(c, f.cw, f.allowance);
  }
  double w = 0;
  if (wp >= 1) {
    w = *std::max_element(d.begin() + 1, d.end());
  } else {
    // Positions with the same whole-point requirement are interchangeable: count them per value.
    std::map<double, int64_t> counts;
    for (int32_t i = 1; i <= n; ++i) ++counts[std::ceil(d[size_t(i)])];
    int64_t sum = 0;
    w = counts.rbegin()->first;
    // The map runs in ascending order, so the first value whose running count reaches `need` is
    // the smallest sufficient width.
    for (const auto& [value, k] : counts) {
      sum += k;
      if (sum >= need) {
        w = value;
        break;
      }
    }
  }
  // Six characters are the least width, measured in bold as soon as one heading is bold.
  const FontCalibration& six = any_bold ? heavy : regular;
  w = std::max(w, text_width(6, six.cw, six.allowance));
  return std::ceil(w);
}

// The vectors are 1-based with slot 0 unused, and both axes need at least one position because
// hx[1] and wy[1] are written unconditionally. From step 6 until the caps, hx[1] is made up of two
// rows: hc for the first Y name and the remainder for the first X name. A change to one of these
// figures has to keep the other in step.
HeadingSizes compute_heading_sizes(const HeadingSizeInput& in, std::vector<double>& col_w,
                                   std::vector<double>& row_h, HeadingFonts& fonts) {
  const bool labelled = in.readable && in.total_label && !in.total_label->empty();
  // Declared outside the branch because tx and ty below may refer to them for the rest of the
  // function.
  HeadingTable tx_labelled, ty_labelled;
  if (labelled) {
    tx_labelled = with_total_label(*in.tx, *in.total_label);
    ty_labelled = with_total_label(*in.ty, *in.total_label);
  }
  const HeadingTable& tx = labelled ? tx_labelled : *in.tx;
  const HeadingTable& ty = labelled ? ty_labelled : *in.ty;
  const std::vector<bool>& bx = *in.bx;
  const std::vector<bool>& by = *in.by;
  const std::vector<String>& names_x = *in.names_x;
  const std::vector<String>& names_y = *in.names_y;
  const int32_t dx = tx.positions(), dy = ty.positions(), nx = tx.count(), ny = ty.count();
  const double m = in.m;
  HeadingSizes s;
  s.hx.assign(size_t(dx) + 1, 0);
  s.wy.assign(size_t(dy) + 1, 0);
  auto chars = [](double w, const FontCalibration& f) { return chars_per_line(w, f.cw, f.allowance); };
  auto width_of = [](double n, const FontCalibration& f) { return text_width(n, f.cw, f.allowance); };

  // 1. X position 1, written upward: lines stack across the column width.
  {
    const FontCalibration& reg = fonts.font(kLucidaConsole, 8, false);
    const FontCalibration& bold = fonts.font(kLucidaConsole, 8, true);
    std::vector<int32_t> lines(size_t(nx) + 1);
    for (int32_t j = 1; j <= nx; ++j) {
      const double lh = (bx[size_t(j)] ? bold : reg).line_height;
      // The 1e-6 means an exact fit doesn't count as a full line, which is why sizes derived from
      // line counts get 0.001 added. At a line height of 12, a width of 36 yields 2 lines and
      // 36.001 yields 3.
      lines[size_t(j)] = std::max(2, floor_long(col_w[size_t(j)] / lh - 1e-6));
    }
    s.hx[1] = heading_band_width(tx, lines, kLucidaConsole, bx, in.wp, fonts) + m;
    const int32_t F = chars(s.hx[1] - m, reg), G = chars(s.hx[1] - m, bold);
    for (int32_t j = 1; j <= nx; ++j) {
      IndentPath ip = indent_path(tx.text(1, j));
      // Deep indentation could use up the whole line, so at least four characters are kept for the
      // text.
      const int32_t K = std::max(4, (bx[size_t(j)] ? G : F) - 2 * ip.depth);
      const int32_t q = wrapped_lines(ip.tail, 12, K);
      const double lh = (bx[size_t(j)] ? bold : reg).line_height;
      // The band width is now fixed, so a heading that needs more lines widens its own column.
      // Columns never shrink here.
      col_w[size_t(j)] = std::max(col_w[size_t(j)], lh * q + 0.001);
    }
  }
  // 2. Y position 1.
  {
    const FontCalibration& reg = fonts.font(kTahoma, 8, false);
    const FontCalibration& bold = fonts.font(kTahoma, 8, true);
    std::vector<int32_t> lines(size_t(ny) + 1);
    for (int32_t i = 1; i <= ny; ++i) {
      const double lh = (by[size_t(i)] ? bold : reg).line_height;
      // Same scheme as for X, except that the text runs across, so lines stack along the row
      // height and a single line is enough.
      lines[size_t(i)] = std::max(1, floor_long(row_h[size_t(i)] / lh - 1e-6));
    }
    s.wy[1] = heading_band_width(ty, lines, kTahoma, by, in.wp, fonts) + m;
    for (int32_t i = 1; i <= ny; ++i) {
      const FontCalibration& f = by[size_t(i)] ? bold : reg;
      IndentPath ip = indent_path(ty.text(1, i));
      const int32_t K = std::max(4, chars(s.wy[1] - m, f) - 2 * ip.depth);
      const int32_t q = wrapped_lines(ip.tail, 8, K);
      row_h[size_t(i)] = std::max(row_h[size_t(i)], f.line_height * q + 0.001);
    }
  }
  // 3 and 4. Outer positions: a short label widens the first column (row) of its run.
  auto outer = [&](const HeadingTable& t, int32_t positions, std::vector<double>& sizes,
                   std::vector<double>& band, StringView font_name) {
    for (int32_t p = 2; p <= positions; ++p) {
      const FontCalibration& f = fonts.font(font_name, outer_heading_size(p), false);
      for (int32_t j = 1; j <= t.count();) {
        // Treating a span below 1 as 1 keeps the loop advancing.
        const int32_t span = std::max(1, t.span(p, j));
        double o = 0;
        for (int32_t k = j; k < j + span; ++k) o += sizes[size_t(k)];
        const StringView label = t.text(p, j);
        const int32_t S = std::max<int32_t>(1, std::min<int32_t>(int32_t(label.size()), 8));
        // Room for the label's first eight characters at most; longer labels are left to wrap.
        const double P = S * f.cw + f.allowance + 0.001 + m;
        if (o < P) {
          // The whole shortfall goes to the first column or row of the run. Three columns of 10
          // points under a label needing 42 become 22, 10 and 10. Later positions add up these
          // enlarged sizes, so they see the growth already made.
          sizes[size_t(j)] += P - o;
          o = P;
        }
        const int32_t q = wrapped_lines(label, 6, chars(o - m, f));
        band[size_t(p)] = std::max({band[size_t(p)], f.line_height * q + 0.001, f.line_height + 0.001});
        j += span;
      }
    }
  };
  outer(tx, dx, col_w, s.hx, kTahoma);
  outer(ty, dy, row_h, s.wy, kLucidaConsole);

  // 5. X coordinate names in the column of Y position 1.
  const FontCalibration& tb = fonts.font(kTahoma, 8, true);
  // W only grows from here: each further name is fitted to the lines its row offers, starting from
  // the width the names before it required.
  double W = std::max(s.wy[1], width_of(min_line_width(names_x[1], 2, 3), tb) + m);
  for (int32_t p = 2; p <= dx; ++p) {
    const int32_t n = std::max(2, floor_long(s.hx[size_t(p)] / tb.line_height + 0.01));
    W = std::max(W, width_of(min_line_width(names_x[size_t(p)], n, chars(W - m, tb)), tb) + m);
  }
  s.wy[1] = W;
  // Height of the row that holds the first X name, taken at the final W.
  const double a = std::max(1, wrapped_lines(names_x[1], 2, chars(W - m, tb))) * tb.line_height + 0.001;
  for (int32_t p = 2; p <= dx; ++p) {
    const int32_t n = std::max(2, floor_long(s.hx[size_t(p)] / tb.line_height + 0.01));
    const int32_t q = wrapped_lines(names_x[size_t(p)], n, chars(W - m, tb));
    s.hx[size_t(p)] = std::max(s.hx[size_t(p)], tb.line_height * q + 0.001);
  }
  // 6. The first Y name, upward in the corner cell.
  const FontCalibration& lb = fonts.font(kLucidaConsole, 8, true);
  {
    // Since t is at least hx[1] - a and hc at least t, putting hx[1] together again below can't
    // make it smaller.
    const double t = std::max(s.hx[1] - a, 3 * lb.cw + m);
    const int32_t n = floor_long(W / lb.line_height + 0.01);
    s.hc = std::max(t, width_of(min_line_width(names_y[1], n, chars(t - m, lb)), lb) + m);
    s.hx[1] = s.hc + a;
  }
  // 7. The other Y names, upward over the whole heading band.
  {
    double T = 0;
    for (int32_t p = 1; p <= dx; ++p) T += s.hx[size_t(p)];
    double H = T;
    for (int32_t p = 2; p <= dy; ++p) {
      const int32_t n = std::max(2, floor_long(s.wy[size_t(p)] / lb.line_height + 0.01));
      H = std::max(H, width_of(min_line_width(names_y[size_t(p)], n, chars(H - m, lb)), lb) + m);
    }
    // Names that need a longer band add the whole increase to the corner row, so the rows of hx
    // sum to H and the split of hx[1] into a and hc still holds.
    s.hc += H - T;
    s.hx[1] = a + s.hc;
    for (int32_t p = 2; p <= dy; ++p) {
      const int32_t n = std::max(2, floor_long(s.wy[size_t(p)] / lb.line_height + 0.01));
      const int32_t q = wrapped_lines(names_y[size_t(p)], n, chars(H - m, lb));
      s.wy[size_t(p)] = std::max(s.wy[size_t(p)], lb.line_height * q + 0.001);
    }
  }
  // Readable headings: the corner grows until no coordinate name and no position-1 key has to split a word;
  // the caps below still bound it.
  if (in.readable) {
    const FontCalibration& tahoma = fonts.font(kTahoma, 8, false);
    const FontCalibration& lucida = fonts.font(kLucidaConsole, 8, false);
    // Column al: the X names and the Y position-1 keys.
    double W = s.wy[1];
    for (int32_t p = 1; p <= dx; ++p) W = std::max(W, longest_word_width(names_x[size_t(p)], tb, 0, m));
    for (int32_t i = 1; i <= ny; ++i) {
      IndentPath ip = indent_path(ty.text(1, i));
      W = std::max(W, longest_word_width(ip.tail, by[size_t(i)] ? tb : tahoma, 2 * ip.depth, m));
    }
    // The limit applies to the growth only; a column already wider than 280 stays as it is until
    // the caps.
    s.wy[1] = std::max(s.wy[1], std::min(W, 280.0));
    W = s.wy[1];
    // Row am-1 holds the first X name; rows am-p the others: as many lines as they take at that width.
    double a_now = s.hx[1] - s.hc;
    const double a_need =
        std::max(1, wrapped_lines(names_x[1], 4, chars(W - m, tb))) * tb.line_height + 0.001;
    if (a_now < a_need) {
      // hc is left alone, so the extra height falls to the row of the first X name.
      s.hx[1] += a_need - a_now;
      a_now = a_need;
    }
    for (int32_t p = 2; p <= dx; ++p) {
      const int32_t q = wrapped_lines(names_x[size_t(p)], 6, chars(W - m, tb));
      s.hx[size_t(p)] = std::max(s.hx[size_t(p)], tb.line_height * q + 0.001);
    }
    // Upward texts: the first Y name along row am, the X position-1 keys along rows am-1..am, the other Y
    // names along the whole band. Growth goes to row am.
    double grow = std::max(0.0, longest_word_width(names_y[1], lb, 0, m) - s.hc);
    double need_x1 = 0;
    for (int32_t j = 1; j <= nx; ++j) {
      IndentPath ip = indent_path(tx.text(1, j));
      need_x1 = std::max(need_x1, longest_word_width(ip.tail, bx[size_t(j)] ? lb : lucida, 2 * ip.depth, m));
    }
    // Position-1 keys have both rows of hx[1] to run along, and the other Y names the whole band,
    // so each is compared with its own length. The largest shortfall covers them all once it is
    // added to hc and hx[1] together.
    grow = std::max(grow, need_x1 - s.hx[1]);
    double band = 0;
    for (int32_t p = 1; p <= dx; ++p) band += s.hx[size_t(p)];
    for (int32_t p = 2; p <= dy; ++p)
      grow = std::max(grow, longest_word_width(names_y[size_t(p)], lb, 0, m) - band);
    if (grow > 0) {
      s.hc += grow;
      s.hx[1] += grow;
    }
  }
  // 8. Caps.
  if (s.hx[1] > 200) {
    s.hx[1] = 200;
    // The 200 points are divided by the lengths of the two first names, counting an empty one as
    // 1. With 10 and 30 characters the X name gets 10 * 200 / 40 = 50 and hc 150, unless two lines
    // of the X name need more than 50.
    const double x = std::max<double>(double(names_x[1].size()), 1);
    const double y = std::max<double>(double(names_y[1].size()), 1);
    const double a2 = std::max(2 * tb.line_height + 0.001, x * 200 / (x + y));
    s.hc = 200 - a2;
  }
  if (s.wy[1] > 280) s.wy[1] = 280;
  return s;
}

}  // namespace lorvane::report_render
