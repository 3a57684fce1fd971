/*
 * Breaks texts into lines measured in characters. tokenize_text cuts a text into units,
 * wrap_tokens lays the units out on lines of a fixed width, and min_line_width repeats that layout
 * with one set of units to find the narrowest width that works. Its search is steered by the sign
 * of the layout's result: free cells when everything was placed, a negative count of characters
 * when not. Unit starts are 1-based, so each access to the text subtracts 1.
 */
#include "report_render/text_wrap.h"

#include <unicode/uchar.h>

#include <cmath>
#include <limits>

#include "runtime/runtime_error.h"

namespace lorvane::report_render {

namespace {

// The double quote is also a closer: it opens between units and closes right after a word.
bool is_opener(char16_t c) {
  return c == u'[' || c == u'{' || c == u'(' || c == u'"';
}
bool is_closer(char16_t c) {
  return c == u']' || c == u'}' || c == u')' || c == u'"';
}
bool is_trailing_punctuation(char16_t c) {
  return c == u',' || c == u'.' || c == u';' || c == u':';
}

}  // namespace

bool is_alphanumeric(char16_t ch) {
  // One code unit at a time, as the platform's test takes it: a lone surrogate is neither.
  if (ch >= 0xD800 && ch <= 0xDFFF) return false;
  return u_isalnum(UChar32(ch)) != 0;
}

// Units follow one another without gaps, which lets wrap_tokens keep its text position by adding
// lengths. The text "(ab), c-d" gives five units: the bracketed word with its comma, the space, c,
// the hyphen and d.
std::vector<BreakUnit> tokenize_text(StringView text) {
  enum class State { Between, Open, Word, Close };
  std::vector<BreakUnit> units;
  const int32_t len = int32_t(text.size());
  auto emit = [&](int32_t start, int32_t length) { units.push_back(BreakUnit{start, length}); };
  State state = State::Between;
  int32_t unit_start = 1;
  for (int32_t k = 1; k <= len; ++k) {
    const char16_t ch = text[size_t(k - 1)];
    const bool alnum = is_alphanumeric(ch);
    auto end_of_word = [&] {
      if (is_trailing_punctuation(ch)) {
        emit(unit_start, k - unit_start + 1);
        unit_start = k + 1;
        state = State::Between;
        return;
      }
      emit(unit_start, k - unit_start);
      unit_start = k;
      if (is_opener(ch)) {
        state = State::Open;
      } else {
        emit(k, 1);
        unit_start = k + 1;
        state = State::Between;
      }
    };
    switch (state) {
      case State::Between:
        if (alnum) {
          state = State::Word;
        } else if (is_opener(ch)) {
          state = State::Open;
        } else {
          emit(k, 1);
          unit_start = k + 1;
        }
        break;
      case State::Open:
        if (alnum) {
          state = State::Word;
        } else if (!is_opener(ch)) {
          emit(unit_start, k - unit_start);
          emit(k, 1);
          unit_start = k + 1;
          state = State::Between;
        }
        break;
      case State::Word:
        if (alnum) break;
        if (is_closer(ch)) {
          state = State::Close;
        } else {
          end_of_word();
        }
        break;
      case State::Close:
        if (alnum) {
          emit(unit_start, k - unit_start);
          unit_start = k;
          state = State::Word;
        } else if (!is_closer(ch)) {
          end_of_word();
        }
        break;
    }
  }
  if (unit_start <= len) emit(unit_start, len + 1 - unit_start);
  return units;
}

WrapResult wrap_tokens(StringView text, const std::vector<BreakUnit>& units, int32_t max_lines, int32_t width,
                       bool want_lines) {
  WrapResult out;
  const int32_t W = width, N = max_lines, L = int32_t(text.size()), U = int32_t(units.size());
  int32_t i = 1, j = 1, c = 1, o = 1, pos = 1, line_start = 1;
  // A finished line is stored at the top of the next pass, before the exit test, so the last line
  // is not lost.
  bool pending = false;
  const int32_t mp = W < 3 ? W : 3;
  if (want_lines && N > 0) out.lines.resize(size_t(N));
  auto set_line = [&](int32_t index, int32_t from, int32_t to_exclusive) {
    if (!want_lines || index < 1 || index > N) return;
    out.lines[size_t(index - 1)] =
        String(text.substr(size_t(from - 1), size_t(std::max(0, to_exclusive - from))));
  };
  while (true) {
    if (pending) {
      set_line(i - 1, line_start, pos);
      line_start = pos;
      pending = false;
    }
    if (i > N || j > U) break;
    const BreakUnit& u = units[size_t(j - 1)];
    const int32_t e = u.length - o + 1;
    const int32_t g = W - c + 1;
    // A single space at the start of a later line is dropped and takes no cell.
    if (c == 1 && i > 1 && u.length == 1 && text[size_t(u.start - 1)] == u' ') {
      ++j;
      o = 1;
      ++pos;
      line_start = pos;
      continue;
    }
    const int64_t end = int64_t(c) + e - 1;
    if (end < W) {
      c += e;
      pos += e;
      ++j;
      o = 1;
      if (j > U) {
        set_line(i, line_start, pos);
        break;
      }
    } else if (end == W) {
      pos += e;
      ++j;
      o = 1;
      ++i;
      c = 1;
      pending = true;
    } else if (c > 1 && i < N && (g < mp || (e - g < mp && c > mp))) {
      // Wraps instead of splitting when a piece would be under mp characters. For W = 10, c = 6
      // and g = 5, seven remaining characters would leave 2 over and so move down whole, while
      // nine split into 5 and 4.
      ++i;
      c = 1;
      pending = true;
    } else {
      // g can be 0 or less only on a line of no width: nothing fits, the line is used up anyway.
      const int32_t placed = std::max(g, 0);
      o += placed;
      pos += placed;
      ++i;
      c = 1;
      pending = true;
    }
  }
  out.line_count = c == 1 ? i - 1 : i;
  if (want_lines) out.lines.resize(size_t(std::max(0, std::min(out.line_count, N))));
  if (U <= 0) {
    out.result = 0;
  } else if (j > U) {
    out.result = (N - i) * W + W + 1 - c;
  } else {
    out.result = -(L - (units[size_t(j - 1)].start + o - 1) + 1);
  }
  return out;
}

int32_t min_line_width(StringView text, int32_t n, int32_t min_width) {
  const int32_t L = int32_t(text.size());
  if (L <= 0) return 0;
  if (n < 1) runtime::raise_runtime_error(runtime::kDivisionByZero);
  int32_t lo = (L + n - 1) / n;
  if (lo == 0) lo = 1;
  if (min_width > lo) lo = min_width;
  const std::vector<BreakUnit> units = tokenize_text(text);
  int32_t r = wrap_tokens(text, units, n, lo).result;
  if (r >= 0) return lo;
  while (true) {
    // lo is a width that failed, here and on each later turn. With n = 3 and r = -4 the missing
    // characters add 2 per line; if that fails too it becomes the new lo, otherwise halving
    // narrows the gap until hi is one above lo.
    int32_t hi = lo + (n - r - 1) / n;
    while (true) {
      r = wrap_tokens(text, units, n, hi).result;
      if (r < 0) {
        lo = hi;
        break;
      }
      if (r == 0) return hi;
      if (hi - lo <= 1) return hi;
      hi = (hi + lo) / 2;
    }
  }
}

IndentPath indent_path(StringView text) {
  IndentPath p;
  size_t last = StringView::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'|') {
      ++p.depth;
      last = i;
    }
  }
  // The tail is a view into text, so the text must outlive it; for a|b|c it is c, with depth 2.
  p.tail = last == StringView::npos ? text : text.substr(last + 1);
  return p;
}

String repeat_text(StringView text, int32_t n) {
  String out;
  if (n <= 0) return out;
  out.reserve(text.size() * size_t(n));
  for (int32_t i = 0; i < n; ++i) out += text;
  return out;
}

int32_t chars_per_line(double width, double cw, double allowance) {
  if (cw == 0) runtime::raise_runtime_error(runtime::kDivisionByZero);
  // 100 points with cw = 6 and an allowance of 5 hold floor(95 / 6) = 15 characters. Negative
  // results and NaN end as 0, and the range test precedes the cast, which is undefined outside
  // int32_t.
  const double q = std::floor((width - allowance) / cw);
  if (!(q > 0)) return 0;
  if (q > double(std::numeric_limits<int32_t>::max())) runtime::raise_runtime_error(runtime::kOverflow);
  return int32_t(q);
}

}  // namespace lorvane::report_render
