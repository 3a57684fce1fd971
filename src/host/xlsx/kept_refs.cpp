#include "host/xlsx/kept_refs.h"

#include <cctype>
#include <functional>

namespace lorvane::host::xlsx {

namespace {

bool letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool digit(char c) {
  return c >= '0' && c <= '9';
}

std::string letters_of(int32_t col) {
  std::string s;
  while (col > 0) {
    const int32_t r = (col - 1) % 26;
    s.insert(s.begin(), char('A' + r));
    col = (col - 1) / 26;
  }
  return s;
}

// One end of a reference: column letters and/or row digits, each with its own "$".
struct End {
  int32_t row = 0, col = 0;  // 0: absent
  bool abs_row = false, abs_col = false;
};

std::optional<End> parse_end(std::string_view t, GridSize g) {
  End e;
  size_t i = 0;
  if (i < t.size() && t[i] == '$') e.abs_col = true, ++i;
  const size_t ls = i;
  int64_t col = 0;
  while (i < t.size() && letter(t[i]) && i - ls < 3) col = col * 26 + ((t[i] | 0x20) - 'a' + 1), ++i;
  if (i > ls) {
    if (col > g.cols) return std::nullopt;
    e.col = int32_t(col);
  } else if (e.abs_col) {
    e.abs_col = false, e.abs_row = true;  // "$5": the "$" was the row's
  }
  if (i < t.size() && t[i] == '$') {
    if (e.abs_row) return std::nullopt;
    e.abs_row = true, ++i;
  }
  const size_t ds = i;
  int64_t row = 0;
  while (i < t.size() && digit(t[i]) && i - ds < 8) row = row * 10 + (t[i] - '0'), ++i;
  if (i != t.size()) return std::nullopt;
  if (i > ds) {
    if (row < 1 || row > g.rows) return std::nullopt;
    e.row = int32_t(row);
  } else if (e.abs_row && !e.col) {
    return std::nullopt;
  }
  if (!e.row && e.abs_row) return std::nullopt;
  if (!e.row && !e.col) return std::nullopt;
  return e;
}

std::string end_text(int32_t row, int32_t col, bool abs_row, bool abs_col, bool has_row, bool has_col) {
  std::string s;
  if (has_col) s += (abs_col ? "$" : "") + letters_of(col);
  if (has_row) s += (abs_row ? "$" : "") + std::to_string(row);
  return s;
}

// A reference's two ends as a rectangle, or nullopt when they do not make one ("A1:3").
std::optional<Rect> rect_of(const End& a, const End& b, GridSize g) {
  const bool cells = a.row && a.col && b.row && b.col;
  const bool cols = !a.row && !b.row && a.col && b.col;
  const bool rows = !a.col && !b.col && a.row && b.row;
  if (cells)
    return Rect{std::min(a.row, b.row), std::min(a.col, b.col), std::max(a.row, b.row),
                std::max(a.col, b.col)};
  if (cols) return Rect{1, std::min(a.col, b.col), g.rows, std::max(a.col, b.col)};
  if (rows) return Rect{std::min(a.row, b.row), 1, std::max(a.row, b.row), g.cols};
  return std::nullopt;
}

// The text of a moved reference in the form it had.
std::string ref_text(const Rect& r, const End& a, const std::optional<End>& b) {
  const bool has_row = a.row != 0, has_col = a.col != 0;
  std::string s = end_text(r.r1, r.c1, a.abs_row, a.abs_col, has_row, has_col);
  if (b) s += ":" + end_text(r.r2, r.c2, b->abs_row, b->abs_col, has_row, has_col);
  return s;
}

bool name_char(char c) {
  return letter(c) || digit(c) || c == '_' || c == '.' || c == '\\' || c == '$' || (unsigned char)c >= 0x80;
}

bool same_sheet(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
  return true;
}

// A sheet name as a formula writes it: quoted unless it is a plain name that cannot read as anything else.
std::string sheet_prefix(std::string_view name) {
  bool plain = !name.empty() && !digit(name[0]);
  for (char c : name)
    plain = plain && (letter(c) || digit(c) || c == '_' || c == '.' || (unsigned char)c >= 0x80);
  if (plain) {
    // "A1" or "R1C1" as a name would read as a reference.
    size_t i = 0;
    while (i < name.size() && letter(name[i])) ++i;
    size_t j = i;
    while (j < name.size() && digit(name[j])) ++j;
    if (i > 0 && i <= 3 && j > i && j == name.size()) plain = false;
    if (same_sheet(name, "TRUE") || same_sheet(name, "FALSE")) plain = false;
    if (!name.empty() && (name[0] == 'R' || name[0] == 'r' || name[0] == 'C' || name[0] == 'c')) {
      const std::string_view rest = name.substr(1);
      bool rc = !rest.empty();
      for (char c : rest) rc = rc && (digit(c) || c == 'C' || c == 'c' || c == 'R' || c == 'r');
      if (rc) plain = false;
    }
  }
  if (plain) return std::string(name);
  std::string q = "'";
  for (char c : name) {
    if (c == '\'') q += '\'';
    q += c;
  }
  return q + "'";
}

// Walks a formula's references: `f(sheet, qualified, text of the reference, out)` appends what stands
// for it. Quoted texts, bracketed parts and what follows an external book's brackets are copied.
using RefFn = std::function<void(const std::string& sheet, bool qualified, std::string_view prefix,
                                 std::string_view ref, std::string& out)>;

std::string walk(std::string_view f, const RefFn& fn) {
  std::string out;
  size_t i = 0;
  bool external = false;  // the previous bracket named another workbook
  auto copy_to = [&](size_t j) {
    out.append(f.substr(i, j - i));
    i = j;
  };
  while (i < f.size()) {
    const char c = f[i];
    if (c == '"') {
      size_t j = i + 1;
      while (j < f.size() && !(f[j] == '"' && (j + 1 >= f.size() || f[j + 1] != '"')))
        j += f[j] == '"' ? 2 : 1;
      copy_to(std::min(j + 1, f.size()));
      continue;
    }
    if (c == '[') {
      int depth = 0;
      size_t j = i;
      for (; j < f.size(); ++j) {
        if (f[j] == '[') ++depth;
        if (f[j] == ']' && --depth == 0) break;
      }
      copy_to(std::min(j + 1, f.size()));
      external = true;
      continue;
    }
    std::string sheet;
    bool qualified = false;
    size_t start = i, j = i;
    if (c == '\'') {
      size_t k = i + 1;
      for (; k < f.size(); ++k) {
        if (f[k] == '\'') {
          if (k + 1 < f.size() && f[k + 1] == '\'') {
            sheet += '\'';
            ++k;
            continue;
          }
          break;
        }
        sheet += f[k];
      }
      if (k + 1 < f.size() && f[k + 1] == '!') {
        qualified = true;
        j = k + 2;
      } else {
        copy_to(std::min(k + 1, f.size()));
        external = false;
        continue;
      }
    } else if (name_char(c)) {
      size_t k = i;
      while (k < f.size() && name_char(f[k])) ++k;
      if (k < f.size() && f[k] == '!') {
        sheet.assign(f.substr(i, k - i));
        qualified = true;
        j = k + 1;
      } else if (k < f.size() && f[k] == ':' && !external) {
        // Perhaps "Sheet1:Sheet3!A1", a reference over several sheets: copied as it is.
        size_t m = k + 1;
        while (m < f.size() && name_char(f[m])) ++m;
        if (m < f.size() && f[m] == '!') {
          size_t n = m + 1;
          while (n < f.size() && (name_char(f[n]) || f[n] == ':')) ++n;
          copy_to(n);
          continue;
        }
      }
    } else {
      copy_to(i + 1);
      if (c != ' ') external = false;
      continue;
    }
    // The reference: name characters and one colon, not a function's name.
    size_t k = j;
    while (k < f.size() && name_char(f[k])) ++k;
    if (k < f.size() && f[k] == ':') {
      size_t m = k + 1;
      if (m < f.size() && f[m] == '$') ++m;
      while (m < f.size() && name_char(f[m])) ++m;
      if (m > k + 1) k = m;
    }
    if (k == j || (k < f.size() && f[k] == '(') || external) {
      copy_to(k == j ? j : k);
      external = false;
      continue;
    }
    fn(sheet, qualified, f.substr(start, j - start), f.substr(j, k - j), out);
    i = k;
    external = false;
  }
  return out;
}

}  // namespace

std::optional<Rect> parse_area(std::string_view t, GridSize g) {
  const size_t colon = t.find(':');
  auto a = parse_end(t.substr(0, colon), g);
  if (!a) return std::nullopt;
  if (colon == std::string_view::npos) {
    if (!a->row || !a->col) return std::nullopt;
    return Rect{a->row, a->col, a->row, a->col};
  }
  auto b = parse_end(t.substr(colon + 1), g);
  if (!b) return std::nullopt;
  return rect_of(*a, *b, g);
}

std::string area_text(const Rect& r, GridSize g) {
  if (r.r1 == 1 && r.r2 == g.rows) return letters_of(r.c1) + ":" + letters_of(r.c2);
  if (r.c1 == 1 && r.c2 == g.cols) return std::to_string(r.r1) + ":" + std::to_string(r.r2);
  std::string s = letters_of(r.c1) + std::to_string(r.r1);
  if (r.r1 != r.r2 || r.c1 != r.c2) s += ":" + letters_of(r.c2) + std::to_string(r.r2);
  return s;
}

std::string move_formula(std::string_view formula, const Displacement& d, const RefScope& scope) {
  const GridSize g = d.grid;
  return walk(formula, [&](const std::string& sheet, bool qualified, std::string_view prefix,
                           std::string_view ref, std::string& out) {
    const bool ours = qualified ? same_sheet(sheet, scope.sheet_name) : scope.home;
    const size_t colon = ref.find(':');
    auto a = parse_end(ref.substr(0, colon), g);
    std::optional<End> b;
    if (a && colon != std::string_view::npos) b = parse_end(ref.substr(colon + 1), g);
    std::optional<Rect> r;
    if (a && colon == std::string_view::npos && a->row && a->col) r = Rect{a->row, a->col, a->row, a->col};
    if (a && b) r = rect_of(*a, *b, g);
    if (!ours || !r) {
      out.append(prefix);
      out.append(ref);
      return;
    }
    Rect moved = *r;
    const Moved m = displace(moved, d);
    if (m == Moved::Deleted) {
      out += "#REF!";
      return;
    }
    out.append(prefix);
    out += m == Moved::Moved ? ref_text(moved, *a, b) : std::string(ref);
  });
}

std::string rename_in_formula(std::string_view formula, std::string_view from, std::string_view to) {
  return walk(formula, [&](const std::string& sheet, bool qualified, std::string_view prefix,
                           std::string_view ref, std::string& out) {
    if (!qualified || !same_sheet(sheet, from)) {
      out.append(prefix);
      out.append(ref);
    } else if (to.empty()) {
      out += "#REF!";
    } else {
      out += sheet_prefix(to) + "!";
      out.append(ref);
    }
  });
}

bool formula_names_sheet(std::string_view formula, std::string_view sheet) {
  bool found = false;
  walk(formula, [&](const std::string& s, bool qualified, std::string_view prefix, std::string_view ref,
                    std::string& out) {
    if (qualified && same_sheet(s, sheet)) found = true;
    out.append(prefix);
    out.append(ref);
  });
  return found;
}

}  // namespace lorvane::host::xlsx
