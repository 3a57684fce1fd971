#include "host/xlsx/kept_moves.h"

#include <functional>
#include <map>

#include "host/host_error.h"
#include "host/xlsx/kept_capture.h"
#include "host/xlsx/kept_model.h"
#include "host/xlsx/kept_refs.h"
#include "host/xlsx/kept_xml.h"
#include "host/xlsx/kept_xml_edit.h"
#include "host/xlsx/xlsx_package.h"
#include "runtime/convert.h"

namespace lorvane::host::xlsx {

namespace {

bool formula_element(std::string_view n) {
  return n == "formula" || n == "formula1" || n == "formula2" || n == "f";
}

// The changes a structural change makes to what is kept, gathered before any is made.
struct Plan {
  std::map<std::string, std::string> parts;                       // part -> new bytes
  std::map<std::pair<KeptSheet*, size_t>, std::string> elements;  // element -> new bytes
  std::map<size_t, std::string> names;                            // kept name -> new text
  std::vector<std::string> broken;                                // what cannot follow, in words

  void edit_part(const KeptBook& kept, const std::string& name, XmlEditor& editor) {
    auto it = kept.parts.find(name);
    if (it == kept.parts.end()) return;
    bool changed = false;
    std::string now = edit_xml(parts.count(name) ? parts[name] : it->second, editor, changed);
    if (changed) parts[name] = std::move(now);
  }

  // Raises 1004 naming what would break; else makes every change.
  void commit(WorkbookModel& book, const std::u16string& action) {
    if (!broken.empty()) {
      std::string what;
      for (const auto& b : broken)
        if (what.find(b) == std::string::npos) what += (what.empty() ? "" : "; ") + b;
      raise_host_error(action + u" would break what this workbook keeps from its file: " + utf16(what) +
                       u".");
    }
    KeptBook& kept = *book.kept;
    for (auto& [name, bytes] : parts) kept.parts[name] = std::move(bytes);
    for (auto& [at, xml] : elements) at.first->elements[at.second].xml = std::move(xml);
    for (auto& [i, text] : names) kept.names[i].text = std::move(text);
  }
};

// A list element whose last item went goes too (the schema wants one at least); a validation list says
// how many it holds.
std::string tidy_container(const std::string& name, std::string xml) {
  if (xml.empty() || (name != "hyperlinks" && name != "dataValidations")) return xml;
  const XmlOutline o = outline_xml(xml);
  if (o.children.empty()) return std::string();
  if (name != "dataValidations") return xml;
  class Count final : public XmlEditor {
   public:
    explicit Count(size_t n) : n_(std::to_string(n)) {}
    bool start(std::string_view element, std::vector<std::pair<std::string, std::string>>& attrs) override {
      if (element != "dataValidations" || done_) return false;
      done_ = true;
      for (auto& [a, v] : attrs)
        if (a == "count" && v != n_) return v = n_, true;
      return false;
    }

   private:
    std::string n_;
    bool done_ = false;
  } count(o.children.size());
  bool changed = false;
  return edit_xml(xml, count, changed);
}

// Kept parts reached through the sheet's relationships, by relationship kind.
std::vector<std::string> sheet_parts(const KeptSheet& ks, std::initializer_list<std::string_view> kinds) {
  std::vector<std::string> out;
  for (const auto& r : ks.rels) {
    if (r.mode == "External") continue;
    const std::string kind = r.kind();
    for (auto k : kinds)
      if (kind == k) out.push_back(resolve_part(part_dir(ks.part), r.target));
  }
  return out;
}

bool starts_with(const std::string& s, std::string_view p) {
  return s.compare(0, p.size(), p) == 0;
}

std::vector<std::string> kept_parts_under(const KeptBook& kept, std::string_view folder,
                                          std::string_view stem) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : kept.parts)
    if (starts_with(name, folder) && name.find("/_rels/") == std::string::npos &&
        name.find(stem, folder.size()) == folder.size())
      out.push_back(name);
  return out;
}

// Formulas in elements (validation and conditional-format rules, sparklines, chart series).
class FormulaEditor : public XmlEditor {
 public:
  explicit FormulaEditor(std::function<std::string(std::string_view)> fn) : fn_(std::move(fn)) {}
  // A hyperlink into the workbook names its place as a reference ("Data!B7").
  bool start(std::string_view name, std::vector<std::pair<std::string, std::string>>& attrs) override {
    bool changed = false;
    if (name == "hyperlink")
      for (auto& [a, v] : attrs)
        if (a == "location") {
          std::string now = fn_(v);
          if (now != v) v = std::move(now), changed = true;
        }
    return changed;
  }
  bool text(std::string_view name, std::string& t) override {
    if (!formula_element(name)) return false;
    std::string now = fn_(t);
    if (now == t) return false;
    t = std::move(now);
    return true;
  }

 private:
  std::function<std::string(std::string_view)> fn_;
};

std::string axis_name(const Displacement& d) {
  return d.along_rows ? "rows" : "columns";
}

// The sheet's own elements: range lists, single ranges, and formulas relative to the sheet.
class SheetElementEditor final : public XmlEditor {
 public:
  SheetElementEditor(const Displacement& d, const RefScope& scope, const std::string& shown, Plan& plan)
      : d_(d), scope_(scope), shown_(shown), plan_(plan) {}

  // A conditional format, validation or hyperlink whose cells are all deleted goes with them, as in the
  // application.
  bool remove(std::string_view name, const std::vector<std::pair<std::string, std::string>>& attrs) override {
    const bool list = name == "conditionalFormatting" || name == "dataValidation";
    if (!list && name != "hyperlink") return false;
    for (const auto& [a, v] : attrs) {
      if (a != (list ? "sqref" : "ref")) continue;
      bool any = false, left = false;
      size_t start = 0;
      while (start <= v.size()) {
        size_t sp = v.find(' ', start);
        if (sp == std::string::npos) sp = v.size();
        if (sp > start) {
          auto r = parse_area(std::string_view(v).substr(start, sp - start), d_.grid);
          Rect x = r ? *r : Rect{};
          left = left || !r || displace(x, d_) != Moved::Deleted;
          any = true;
        }
        start = sp + 1;
      }
      return any && !left;
    }
    return false;
  }

  bool start(std::string_view name, std::vector<std::pair<std::string, std::string>>& attrs) override {
    bool changed = false;
    for (auto& [a, v] : attrs) {
      if (a == "sqref") {
        changed |= move_list(name, v);
      } else if (a == "location" && name == "hyperlink") {
        std::string now = move_formula(v, d_, scope_);
        if (now != v) v = std::move(now), changed = true;
      } else if (a == "ref" && (name == "hyperlink" || name == "autoFilter" || name == "sortState" ||
                                name == "sortCondition" || name == "protectedRange" || name == "cellWatch" ||
                                name == "ignoredError")) {
        changed |= move_one(name, v, name == "autoFilter" || name == "sortState");
      }
    }
    return changed;
  }
  bool text(std::string_view name, std::string& t) override {
    if (name == "sqref") return move_list(name, t);
    if (!formula_element(name)) return false;
    std::string now = move_formula(t, d_, scope_);
    if (now == t) return false;
    t = std::move(now);
    return true;
  }

 private:
  bool move_list(std::string_view owner, std::string& v) {
    std::string out;
    bool changed = false;
    size_t start = 0;
    while (start <= v.size()) {
      size_t sp = v.find(' ', start);
      if (sp == std::string::npos) sp = v.size();
      const std::string_view one(v.data() + start, sp - start);
      if (!one.empty()) {
        auto r = parse_area(one, d_.grid);
        if (!r) {
          out += (out.empty() ? "" : " ") + std::string(one);
        } else {
          Rect x = *r;
          const Moved m = displace(x, d_);
          if (m != Moved::Deleted)
            out += (out.empty() ? "" : " ") + (m == Moved::Moved ? area_text(x, d_.grid) : std::string(one));
          changed |= m != Moved::Unchanged;
        }
      }
      start = sp + 1;
    }
    if (out.empty() && !v.empty()) {
      plan_.broken.push_back("the " + label(owner) + " on " + v + " of " + shown_ +
                             " would lose all its cells");
      return false;
    }
    if (!changed) return false;
    v = out;
    return true;
  }
  bool move_one(std::string_view owner, std::string& v, bool whole_columns_matter) {
    auto r = parse_area(v, d_.grid);
    if (!r) return false;
    Rect x = *r;
    if (whole_columns_matter && !d_.along_rows && d_.at > r->c1 && d_.at <= r->c2) {
      plan_.broken.push_back("the " + label(owner) + " on " + v + " of " + shown_ +
                             " would change its columns");
      return false;
    }
    const Moved m = displace(x, d_);
    if (m == Moved::Deleted) {
      plan_.broken.push_back("the " + label(owner) + " on " + v + " of " + shown_ + " would lose its cells");
      return false;
    }
    if (m == Moved::Unchanged) return false;
    v = area_text(x, d_.grid);
    return true;
  }
  static std::string label(std::string_view element) {
    if (element == "conditionalFormatting") return "conditional format";
    if (element == "dataValidation") return "data validation";
    if (element == "hyperlink") return "hyperlink";
    if (element == "autoFilter") return "AutoFilter";
    return std::string(element);
  }

  const Displacement& d_;
  const RefScope& scope_;
  const std::string& shown_;
  Plan& plan_;
};

// Cell anchors of a drawing (0-based rows and columns in xdr:from and xdr:to).
class AnchorEditor final : public XmlEditor {
 public:
  AnchorEditor(const Displacement& d, const std::string& what, Plan& plan)
      : d_(d), what_(what), plan_(plan) {}
  bool start(std::string_view name, std::vector<std::pair<std::string, std::string>>&) override {
    if (name == "from" || name == "to") in_ = true;
    return false;
  }
  void end(std::string_view name) override {
    if (name == "from" || name == "to") in_ = false;
  }
  bool text(std::string_view name, std::string& t) override {
    if (!in_ || name != (d_.along_rows ? "row" : "col")) return false;
    return shift_index(t, d_, plan_, what_);
  }

  // Moves a 0-based row (column) index as its line moves; a line deleted under it breaks `what`.
  static bool shift_index(std::string& t, const Displacement& d, Plan& plan, const std::string& what) {
    long x = 0;
    try {
      x = std::stol(t);
    } catch (const std::exception&) {
      return false;
    }
    const long line = x + 1;
    long now = line;
    if (d.count > 0 && line >= d.at) now = line + d.count;
    if (d.count < 0) {
      const long end = d.at - d.count - 1;
      if (line >= d.at && line <= end) {
        plan.broken.push_back(what + " in the deleted " + axis_name(d));
        return false;
      }
      if (line > end) now = line + d.count;
    }
    const long limit = d.along_rows ? d.grid.rows : d.grid.cols;
    if (now > limit) {
      plan.broken.push_back(what + ", which would be pushed off the sheet");
      return false;
    }
    if (now == line) return false;
    t = std::to_string(now - 1);
    return true;
  }

 private:
  const Displacement& d_;
  std::string what_;
  Plan& plan_;
  bool in_ = false;
};

// The legacy drawing of comments: the cell of each note, and the box it shows in.
// The cells of the notes of a legacy drawing, shape by shape (0-based; -1 for a shape that is no note).
class NoteCells final : public XmlEditor {
 public:
  std::vector<std::pair<long, long>> cells;
  bool start(std::string_view name, std::vector<std::pair<std::string, std::string>>&) override {
    if (name == "shape") cells.emplace_back(-1, -1);
    return false;
  }
  bool text(std::string_view name, std::string& t) override {
    if (cells.empty() || (name != "Row" && name != "Column")) return false;
    long v = -1;
    try {
      v = std::stol(t);
    } catch (const std::exception&) {
    }
    (name == "Row" ? cells.back().first : cells.back().second) = v;
    return false;
  }
};

class NoteEditor final : public XmlEditor {
 public:
  NoteEditor(const Displacement& d, const std::string& shown, Plan& plan, std::vector<bool> gone)
      : d_(d), shown_(shown), plan_(plan), gone_(std::move(gone)) {}
  bool remove(std::string_view name, const std::vector<std::pair<std::string, std::string>>&) override {
    if (name != "shape") return false;
    const size_t k = shape_++;
    return k < gone_.size() && gone_[k];
  }
  bool text(std::string_view name, std::string& t) override {
    if (name == (d_.along_rows ? "Row" : "Column"))
      return AnchorEditor::shift_index(t, d_, plan_, "a comment of " + shown_);
    if (name != "Anchor") return false;
    // Left, offset, top, offset, right, offset, bottom, offset: the box's lines follow, clamped to the band.
    std::vector<long> v;
    size_t p = 0;
    try {
      while (p < t.size()) {
        size_t q = t.find(',', p);
        if (q == std::string::npos) q = t.size();
        v.push_back(std::stol(t.substr(p, q - p)));
        p = q + 1;
      }
    } catch (const std::exception&) {
      return false;
    }
    if (v.size() != 8) return false;
    bool changed = false;
    for (size_t i : d_.along_rows ? std::vector<size_t>{2, 6} : std::vector<size_t>{0, 4}) {
      const long line = v[i] + 1;
      long now = line;
      if (d_.count > 0 && line >= d_.at) now = line + d_.count;
      if (d_.count < 0) {
        const long end = d_.at - d_.count - 1;
        if (line > end)
          now = line + d_.count;
        else if (line >= d_.at)
          now = d_.at;
      }
      now = std::min<long>(now, d_.along_rows ? d_.grid.rows : d_.grid.cols);
      if (now != line) v[i] = now - 1, changed = true;
    }
    if (!changed) return false;
    t.clear();
    for (size_t i = 0; i < v.size(); ++i) t += (i ? ", " : "") + std::to_string(v[i]);
    return true;
  }

 private:
  const Displacement& d_;
  std::string shown_;
  Plan& plan_;
  std::vector<bool> gone_;
  size_t shape_ = 0;
};

// Which notes of a legacy drawing lie in deleted cells.
std::vector<bool> deleted_notes(const std::string& vml, const Displacement& d) {
  NoteCells scan;
  bool changed = false;
  edit_xml(vml, scan, changed);
  std::vector<bool> gone;
  for (const auto& [row, col] : scan.cells) {
    bool out = false;
    if (d.count < 0 && row >= 0 && col >= 0) {
      Rect x{int32_t(std::min<long>(row + 1, d.grid.rows)), int32_t(std::min<long>(col + 1, d.grid.cols)), 0,
             0};
      x.r2 = x.r1, x.c2 = x.c1;
      out = displace(x, d) == Moved::Deleted;
    }
    gone.push_back(out);
  }
  return gone;
}

// One ref attribute of the named elements, moved; `whole` says the object cannot take lines inside it
// along the moving axis (a pivot table), `columns_fixed` that it cannot take columns (a table).
class RefEditor final : public XmlEditor {
 public:
  RefEditor(const Displacement& d, std::initializer_list<std::string_view> elements, std::string what,
            bool whole, bool columns_fixed, Plan& plan)
      : d_(d),
        elements_(elements),
        what_(std::move(what)),
        whole_(whole),
        columns_fixed_(columns_fixed),
        plan_(plan) {}
  // A comment whose cell is deleted goes with it, as in the application.
  bool remove(std::string_view name, const std::vector<std::pair<std::string, std::string>>& attrs) override {
    if (name != "comment" && name != "threadedComment") return false;
    for (const auto& [a, v] : attrs) {
      if (a != "ref") continue;
      auto r = parse_area(v, d_.grid);
      if (!r) return false;
      Rect x = *r;
      return displace(x, d_) == Moved::Deleted;
    }
    return false;
  }

  bool start(std::string_view name, std::vector<std::pair<std::string, std::string>>& attrs) override {
    bool ours = false;
    for (auto e : elements_) ours |= e == name;
    if (!ours) return false;
    bool changed = false;
    for (auto& [a, v] : attrs) {
      if (a == "name" && name == "table") table_ = v;
      if (a != "ref") continue;
      auto r = parse_area(v, d_.grid);
      if (!r) continue;
      const std::string shown = what_ + (table_.empty() ? "" : " '" + table_ + "'") + " on " + v;
      const int32_t lo = d_.along_rows ? r->r1 : r->c1, hi = d_.along_rows ? r->r2 : r->c2;
      const int32_t end = d_.count > 0 ? d_.at : d_.at - d_.count - 1;
      const bool inside = d_.count > 0 ? (d_.at > lo && d_.at <= hi) : !(end < lo || d_.at > hi);
      if (inside && (whole_ || (columns_fixed_ && !d_.along_rows) || (d_.count < 0 && d_.at <= lo))) {
        plan_.broken.push_back(shown + " would be cut through");
        continue;
      }
      Rect x = *r;
      const Moved m = displace(x, d_);
      if (m == Moved::Deleted) {
        plan_.broken.push_back(shown + " would lose its cells");
        continue;
      }
      // A table keeps a row under its headers.
      if (name == "table" && x.rows() < 2) {
        plan_.broken.push_back(shown + " would lose all its rows");
        continue;
      }
      if (m == Moved::Moved) {
        v = area_text(x, d_.grid);
        changed = true;
      }
    }
    return changed;
  }

 private:
  const Displacement& d_;
  std::vector<std::string_view> elements_;
  std::string what_, table_;
  bool whole_, columns_fixed_;
  Plan& plan_;
};

// The sources of pivot caches on the displaced (renamed, deleted) sheet.
class CacheSourceEditor final : public XmlEditor {
 public:
  std::function<bool(std::string& sheet, std::string& ref)> fn;
  bool start(std::string_view name, std::vector<std::pair<std::string, std::string>>& attrs) override {
    if (name != "worksheetSource") return false;
    std::string* sheet = nullptr;
    std::string* ref = nullptr;
    for (auto& [a, v] : attrs) {
      if (a == "sheet") sheet = &v;
      if (a == "ref") ref = &v;
    }
    if (!sheet) return false;
    std::string none;
    return fn(*sheet, ref ? *ref : none);
  }
};

bool same_name(std::string_view a, std::string_view b) {
  return runtime::equal_ci(utf16(std::string(a)), utf16(std::string(b)));
}

// Formulas of every kept element, chart and name that name a sheet, through `fn`.
void edit_formulas(WorkbookModel& book, Plan& plan, const std::function<std::string(std::string_view)>& fn,
                   const SheetModel* skip) {
  KeptBook& kept = *book.kept;
  for (auto& s : book.sheets) {
    if (!s->kept || s.get() == skip) continue;
    for (size_t i = 0; i < s->kept->elements.size(); ++i) {
      FormulaEditor e(fn);
      bool changed = false;
      std::string now = edit_xml(s->kept->elements[i].xml, e, changed);
      if (changed) plan.elements[{s->kept.get(), i}] = std::move(now);
    }
  }
  for (const auto& chart : kept_parts_under(kept, "xl/charts/", "chart")) {
    FormulaEditor e(fn);
    plan.edit_part(kept, chart, e);
  }
  for (size_t i = 0; i < kept.names.size(); ++i) {
    std::string now = fn(kept.names[i].text);
    if (now != kept.names[i].text) plan.names[i] = std::move(now);
  }
}

void move_refs(SheetModel& sheet, const Displacement& d) {
  WorkbookModel& book = *sheet.book;
  if (!book.kept) return;
  KeptBook& kept = *book.kept;
  Plan plan;
  const std::string name = utf8(sheet.name), shown = "sheet '" + name + "'";
  const bool band = d.along_rows ? (d.band_lo == 1 && d.band_hi == d.grid.cols)
                                 : (d.band_lo == 1 && d.band_hi == d.grid.rows);
  // Other sheets' formulas, charts and names that refer to this sheet by name.
  const RefScope outside{name, false};
  edit_formulas(
      book, plan, [&](std::string_view f) { return move_formula(f, d, outside); }, &sheet);
  if (sheet.kept) {
    KeptSheet& ks = *sheet.kept;
    const RefScope home{name, true};
    for (size_t i = 0; i < ks.elements.size(); ++i) {
      SheetElementEditor e(d, home, shown, plan);
      bool changed = false;
      std::string now = edit_xml(ks.elements[i].xml, e, changed);
      if (changed) plan.elements[{&ks, i}] = tidy_container(ks.elements[i].name, std::move(now));
    }
    const auto drawings = sheet_parts(ks, {"drawing"}), notes = sheet_parts(ks, {"vmlDrawing"}),
               comments = sheet_parts(ks, {"comments", "threadedComment"}),
               tables = sheet_parts(ks, {"table"}), pivots = sheet_parts(ks, {"pivotTable"});
    // Objects over a band of cells that moves while its neighbours stay could not keep their shape.
    if (!band && (!drawings.empty() || !notes.empty() || !tables.empty() || !pivots.empty()))
      plan.broken.push_back("the drawing objects, comments, tables or pivot tables of " + shown +
                            " (cells shifted in part of the " + axis_name(d) + ")");
    for (const auto& p : drawings) {
      AnchorEditor e(d, "a drawing object of " + shown, plan);
      plan.edit_part(kept, p, e);
    }
    for (const auto& p : notes) {
      auto vml = kept.parts.find(p);
      if (vml == kept.parts.end()) continue;
      NoteEditor e(d, shown, plan, deleted_notes(vml->second, d));
      plan.edit_part(kept, p, e);
    }
    for (const auto& p : comments) {
      RefEditor e(d, {"comment", "threadedComment"}, "a comment of " + shown, false, false, plan);
      plan.edit_part(kept, p, e);
    }
    for (const auto& p : tables) {
      RefEditor e(d, {"table", "autoFilter", "sortState", "sortCondition"}, "the table", false, true, plan);
      plan.edit_part(kept, p, e);
    }
    for (const auto& p : pivots) {
      RefEditor e(d, {"location"}, "the pivot table", true, false, plan);
      plan.edit_part(kept, p, e);
    }
  }
  for (const auto& p : kept_parts_under(kept, "xl/pivotCache/", "pivotCacheDefinition")) {
    CacheSourceEditor e;
    e.fn = [&](std::string& s, std::string& ref) {
      if (!same_name(s, name) || ref.empty()) return false;
      auto r = parse_area(ref, d.grid);
      if (!r) return false;
      Rect x = *r;
      const Moved m = displace(x, d);
      if (m == Moved::Deleted) {
        plan.broken.push_back("the source " + ref + " of a pivot table, on " + shown);
        return false;
      }
      if (m == Moved::Unchanged) return false;
      ref = area_text(x, d.grid);
      return true;
    };
    plan.edit_part(kept, p, e);
  }
  plan.commit(book, d.count > 0 ? u"Inserting cells" : u"Deleting cells");
}

void rename_refs(WorkbookModel& book, StringView from, StringView to) {
  if (!book.kept || from == to) return;
  const std::string was = utf8(from), now = utf8(to);
  Plan plan;
  edit_formulas(
      book, plan, [&](std::string_view f) { return rename_in_formula(f, was, now); }, nullptr);
  for (const auto& p : kept_parts_under(*book.kept, "xl/pivotCache/", "pivotCacheDefinition")) {
    CacheSourceEditor e;
    e.fn = [&](std::string& s, std::string&) {
      if (!same_name(s, was)) return false;
      s = now;
      return true;
    };
    plan.edit_part(*book.kept, p, e);
  }
  plan.commit(book, u"Renaming the sheet");
}

void forget_sheet_refs(WorkbookModel& book, const SheetModel& sheet) {
  if (!book.kept) return;
  const std::string name = utf8(sheet.name);
  Plan plan;
  edit_formulas(
      book, plan, [&](std::string_view f) { return rename_in_formula(f, name, ""); }, &sheet);
  for (const auto& p : kept_parts_under(*book.kept, "xl/pivotCache/", "pivotCacheDefinition")) {
    CacheSourceEditor e;
    e.fn = [&](std::string& s, std::string&) {
      if (same_name(s, name)) plan.broken.push_back("the source of a pivot table, on sheet '" + name + "'");
      return false;
    };
    plan.edit_part(*book.kept, p, e);
  }
  plan.commit(book, u"Deleting the sheet");
}

// Runs a change's plan; a failure that is not the change's refusal (memory, say) refuses it as well, with
// nothing changed.
template <class F>
void guarded(const char16_t* action, F&& f) {
  try {
    f();
  } catch (const AutomationError&) {
    throw;
  } catch (const std::exception& e) {
    raise_host_error(String(action) + u" failed: " + utf16(e.what()) + u".");
  }
}

}  // namespace

void move_kept_refs(SheetModel& sheet, const Displacement& d) {
  guarded(u"Moving what the workbook keeps from its file", [&] { move_refs(sheet, d); });
}

void rename_kept_refs(WorkbookModel& book, StringView from, StringView to) {
  guarded(u"Renaming the sheet in what the workbook keeps from its file",
          [&] { rename_refs(book, from, to); });
}

void forget_kept_sheet(WorkbookModel& book, const SheetModel& sheet) {
  guarded(u"Deleting the sheet from what the workbook keeps from its file",
          [&] { forget_sheet_refs(book, sheet); });
}

}  // namespace lorvane::host::xlsx
