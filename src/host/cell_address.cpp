/*
 * Converts between cell coordinates and their A1 and R1C1 spellings, and does the rectangle
 * arithmetic the range code builds on. Parsers take one reference piece, strip an optional "$" and
 * pass the rest to the letter and digit readers, where 0 means failure because coordinates start
 * at 1. Writers go the other way and shorten whole rows and columns. The sheet name functions use
 * the reference test to decide on quoting. Nothing here keeps state.
 */
#include "host/cell_address.h"

#include <algorithm>

namespace lorvane::host {

namespace {
bool is_ascii_letter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
bool is_digit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Digits into a positive number no larger than `limit`; 0 when empty, not digits, or too large.
int32_t parse_number(StringView s, int32_t limit) {
  // Nine digits fit the accumulator with ease. Leading zeros count towards the nine, so "007"
  // reads as 7 but ten digits fail whatever their value.
  if (s.empty() || s.size() > 9) return 0;
  int64_t v = 0;
  for (char16_t c : s) {
    if (!is_digit(c)) return 0;
    v = v * 10 + (c - u'0');
  }
  return v >= 1 && v <= limit ? static_cast<int32_t>(v) : 0;
}

String to_text(int64_t v) {
  std::string s = std::to_string(v);
  return String(s.begin(), s.end());
}
}  // namespace

std::optional<Rect> intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.r1, b.r1), std::max(a.c1, b.c1), std::min(a.r2, b.r2), std::min(a.c2, b.c2)};
  // Both ends are inclusive, so blocks sharing a single row or column edge still intersect; only a
  // crossed pair of bounds means no common cell.
  if (r.r1 > r.r2 || r.c1 > r.c2) return std::nullopt;
  return r;
}

Rect bounding(const Rect& a, const Rect& b) {
  return Rect{std::min(a.r1, b.r1), std::min(a.c1, b.c1), std::max(a.r2, b.r2), std::max(a.c2, b.c2)};
}

String column_letters(int32_t col) {
  String out;
  while (col > 0) {
    // There is no zero digit in this numbering, hence the col - 1. For 28 the remainder is 1,
    // giving B, and 27 / 26 leaves 1, giving A in front: "AB". Zero or less gives an empty text.
    int32_t rem = (col - 1) % 26;
    out.insert(out.begin(), static_cast<char16_t>(u'A' + rem));
    col = (col - 1) / 26;
  }
  return out;
}

int32_t column_number(StringView letters, int32_t max_col) {
  if (letters.empty() || letters.size() > 3) return 0;
  int32_t v = 0;
  for (char16_t c : letters) {
    if (!is_ascii_letter(c)) return 0;
    // Setting bit 0x20 folds the letter to lower case. "AB" gives 1 * 26 + 2 = 28; with at most
    // three letters the value cannot overflow.
    v = v * 26 + ((c | 0x20) - u'a' + 1);
  }
  return v <= max_col ? v : 0;
}

std::optional<A1Cell> parse_a1_cell(StringView s, GridSize grid) {
  A1Cell cell;
  size_t i = 0;
  if (i < s.size() && s[i] == u'$') cell.abs_col = true, ++i;
  size_t letters = i;
  while (i < s.size() && is_ascii_letter(s[i])) ++i;
  cell.col = column_number(s.substr(letters, i - letters), grid.cols);
  if (!cell.col) return std::nullopt;
  if (i < s.size() && s[i] == u'$') cell.abs_row = true, ++i;
  // Takes all the remaining text, so trailing characters as in "A1x" make the number, and with it
  // the cell, fail.
  cell.row = parse_number(s.substr(i), grid.rows);
  if (!cell.row) return std::nullopt;
  return cell;
}

std::optional<A1Cell> parse_a1_column(StringView s, GridSize grid) {
  A1Cell cell;
  size_t i = 0;
  if (i < s.size() && s[i] == u'$') cell.abs_col = true, ++i;
  cell.col = column_number(s.substr(i), grid.cols);
  if (!cell.col) return std::nullopt;
  return cell;
}

std::optional<A1Cell> parse_a1_row(StringView s, GridSize grid) {
  A1Cell cell;
  size_t i = 0;
  if (i < s.size() && s[i] == u'$') cell.abs_row = true, ++i;
  cell.row = parse_number(s.substr(i), grid.rows);
  if (!cell.row) return std::nullopt;
  return cell;
}

bool looks_like_reference(StringView s, GridSize grid) {
  if (s.empty()) return false;
  if (s[0] != u'$' && parse_a1_cell(s, grid)) return true;
  // R1C1 forms: R, C, Rn, Cn, RnCn, RCn, RnC, with n inside the grid.
  auto upper = [](char16_t c) { return static_cast<char16_t>(c & ~0x20); };
  auto number = [&](size_t& j, int32_t limit) {
    size_t start = j;
    int64_t v = 0;
    while (j < s.size() && is_digit(s[j]) && j - start < 9) v = v * 10 + (s[j++] - u'0');
    // No digits at all is fine, as in "RC"; digits must give a number inside the grid. A tenth
    // digit stays unread and fails the end test below.
    return j == start || (v >= 1 && v <= limit);
  };
  size_t j = 0;
  bool any = false;
  if (j < s.size() && upper(s[j]) == u'R') {
    ++j;
    any = true;
    if (!number(j, grid.rows)) return false;
  }
  if (j < s.size() && upper(s[j]) == u'C') {
    ++j;
    any = true;
    if (!number(j, grid.cols)) return false;
  }
  // At least one letter must have matched and nothing may be left over, so "R2" passes and "R2x"
  // does not.
  return any && j == s.size();
}

String a1_cell_text(int32_t row, int32_t col, bool abs_row, bool abs_col) {
  String out;
  if (abs_col) out += u'$';
  out += column_letters(col);
  if (abs_row) out += u'$';
  out += to_text(row);
  return out;
}

String r1c1_part(char16_t letter, int32_t value, bool absolute, int32_t origin) {
  String out(1, letter);
  if (absolute) {
    out += to_text(value);
  } else if (value != origin) {
    // A relative part holds the distance from the origin: value 3 from origin 5 gives "[-2]", and
    // equal values give the bare letter. The subtraction is done in 64 bits so that it cannot
    // overflow.
    out += u'[';
    out += to_text(int64_t(value) - origin);
    out += u']';
  }
  return out;
}

String a1_rect_text(const Rect& r, bool abs_row, bool abs_col, GridSize grid) {
  const String rd = abs_row ? u"$" : u"";
  const String cd = abs_col ? u"$" : u"";
  // Whole rows first: the whole sheet reads as all rows ("$1:$1048576"), as the application writes it.
  if (r.whole_rows(grid)) return rd + to_text(r.r1) + u":" + rd + to_text(r.r2);
  if (r.whole_cols(grid)) return cd + column_letters(r.c1) + u":" + cd + column_letters(r.c2);
  String out = a1_cell_text(r.r1, r.c1, abs_row, abs_col);
  if (r.r1 != r.r2 || r.c1 != r.c2) out += u":" + a1_cell_text(r.r2, r.c2, abs_row, abs_col);
  return out;
}

String r1c1_rect_text(const Rect& r, bool abs_row, bool abs_col, int32_t orow, int32_t ocol, GridSize grid) {
  auto rowp = [&](int32_t v) { return r1c1_part(u'R', v, abs_row, orow); };
  auto colp = [&](int32_t v) { return r1c1_part(u'C', v, abs_col, ocol); };
  if (r.whole_rows(grid)) {
    String out = rowp(r.r1);
    // A single whole row is written once, as "R5", where the A1 form repeats it as "$5:$5".
    if (r.r2 != r.r1) out += u":" + rowp(r.r2);
    return out;
  }
  if (r.whole_cols(grid)) {
    String out = colp(r.c1);
    if (r.c2 != r.c1) out += u":" + colp(r.c2);
    return out;
  }
  String out = rowp(r.r1) + colp(r.c1);
  if (r.r1 != r.r2 || r.c1 != r.c2) out += u":" + rowp(r.r2) + colp(r.c2);
  return out;
}

bool sheet_name_needs_quotes(StringView name, GridSize grid) {
  if (name.empty()) return true;
  if (is_digit(name[0])) return true;
  for (char16_t c : name) {
    // Characters from 0x80 up count as word characters, so accented names need no quotes by
    // themselves.
    bool word = is_ascii_letter(c) || is_digit(c) || c == u'_' || c == u'.' || c >= 0x80;
    if (!word) return true;
  }
  // A name such as "A1" or "RC" has only word characters but would read as a cell, so it is quoted
  // too.
  return looks_like_reference(name, grid);
}

String quote_sheet_name(StringView name, GridSize grid) {
  if (!sheet_name_needs_quotes(name, grid)) return String(name);
  String out = u"'";
  for (char16_t c : name) {
    out += c;
    // An apostrophe inside the name is doubled so that it does not end the quoted part: it's
    // becomes 'it''s'.
    if (c == u'\'') out += c;
  }
  out += u'\'';
  return out;
}

}  // namespace lorvane::host
