#include "host/xlsx/xlsx_reader.h"

#include <atomic>
#include <future>
#include <set>
#include <unordered_set>

#include "host/name_rules.h"
#include "host/sheet_engine.h"
#include "host/xlsx/future_functions.h"
#include "host/xlsx/kept_capture.h"
#include "host/xlsx/relationships_part.h"
#include "host/xlsx/shared_strings_part.h"
#include "host/xlsx/sheet_part.h"
#include "host/xlsx/styles_part.h"
#include "host/xlsx/theme_part.h"
#include "host/xlsx/workbook_part.h"
#include "host/xlsx/xlsx_read_error.h"
#include "lorvane/error.h"
#include "platform/usable_cores.h"
#include "runtime/ascii_case.h"
#include "runtime/convert.h"

namespace lorvane::host::xlsx {

namespace {

constexpr size_t kMostSheets = 10000;

// Length counts UTF-16 units, so a character outside the basic plane uses two of the 31. An
// apostrophe is refused only at either end: "a'b" passes, "'ab" does not.
bool valid_sheet_name(StringView n) {
  if (n.empty() || n.size() > 31 || n.front() == u'\'' || n.back() == u'\'') return false;
  for (char16_t c : n)
    if (c == u':' || c == u'\\' || c == u'/' || c == u'?' || c == u'*' || c == u'[' || c == u']')
      return false;
  return true;
}

// Splits the text of a name at top-level commas (print titles give rows and columns that way).
std::vector<String> split_union(StringView text) {
  std::vector<String> out;
  String cur;
  bool quoted = false;
  for (char16_t c : text) {
    // A doubled apostrophe inside a quoted sheet name flips the flag twice and so leaves it as it
    // was. "'a,b'!$A:$A,'a,b'!$1:$2" thus splits only at its middle comma.
    if (c == u'\'') quoted = !quoted;
    if (c == u',' && !quoted) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  // The last piece has no comma after it. Empty text therefore gives one empty piece, not an empty
  // list.
  out.push_back(cur);
  return out;
}

// A name as equal_ci compares it; plain ASCII (almost every name) folds without ICU.
String folded_name(StringView name) {
  for (char16_t c : name)
    if (c >= 0x80) return runtime::fold_case(name);
  String out(name);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

class BookReader {
 public:
  BookReader(AppModel& app, std::string bytes, const ReadLimits& limits)
      : app_(app), pkg_(std::move(bytes), limits), cells_left_(limits.cells) {}

  std::shared_ptr<WorkbookModel> read() {
    auto root = read_relationships(pkg_, "");
    std::string main = "xl/workbook.xml";
    for (const auto& r : root)
      if (r.kind() == "officeDocument" && !r.external) main = r.target;
    std::string type = content_type_of(pkg_, main);
    if (type.find("spreadsheetml.sheet.main") == std::string::npos &&
        type.find("sheet.macroEnabled.main") == std::string::npos &&
        type.find("spreadsheetml.template.main") == std::string::npos &&
        type.find("template.macroEnabled.main") == std::string::npos)
      fail("not a workbook (" + type + ")");
    auto rels = read_relationships(pkg_, main);
    WorkbookPart wb = read_workbook_part(pkg_, main);

    book_ = std::make_shared<WorkbookModel>();
    book_->app = &app_;
    // What the host does not model is kept as the file has it, to be written back on saving.
    kept_ = capture_book(pkg_, main, capture_);
    std::string strings_part, styles_part, theme_part;
    for (const auto& r : rels) {
      if (r.external) continue;
      std::string kind = r.kind();
      if (kind == "sharedStrings") strings_part = r.target;
      if (kind == "styles") styles_part = r.target;
      if (kind == "theme") theme_part = r.target;
    }
    // The shared strings and the styles are read on threads of their own; the sheets wait for the shared
    // strings only at their first cell that holds one.
    const unsigned threads = pkg_.limits().threads ? pkg_.limits().threads : platform::worker_threads();
    const std::launch how = threads > 1 ? std::launch::async : std::launch::deferred;
    std::shared_future<std::vector<Variant>> strings_read = std::async(how, [this, &strings_part] {
      return strings_part.empty() ? std::vector<Variant>() : read_shared_strings(pkg_, strings_part);
    });
    const std::vector<uint32_t> theme = read_theme_colors(pkg_, theme_part);
    std::future<std::vector<Style>> styles_read =
        std::async(how, [this, &styles_part, &theme] { return read_styles(pkg_, styles_part, theme); });

    // Sheets first, so that names and formulas can refer to any of them.
    // Each sheet costs memory of its own whatever it holds: a file cannot ask for any number of them.
    if (wb.sheets.size() > kMostSheets) fail("too many sheets");
    std::vector<int32_t> id_at(wb.sheets.size(), 0);
    std::vector<std::string> parts(wb.sheets.size());
    for (size_t i = 0; i < wb.sheets.size(); ++i) {
      const SheetEntry& e = wb.sheets[i];
      String name = utf16(e.name);
      if (!valid_sheet_name(name)) fail("invalid sheet name '" + e.name + "'");
      if (book_->sheet_by_name(name)) fail("duplicate sheet name '" + e.name + "'");
      const ReadRelationship* r = find_relationship(rels, e.rel_id);
      if (!r || r->external) fail("sheet '" + e.name + "' has no part");
      if (r->kind() != "worksheet") {
        lost_.insert("the sheet '" + e.name + "' (" + r->kind() + ")");
        continue;
      }
      auto sheet = std::make_shared<SheetModel>(book_->next_sheet_id++, name, book_.get(), app_.grid);
      sheet->visible = e.visible;
      id_at[i] = sheet->id;
      if (auto k = kept_->sheet_id_of_rel.find(e.rel_id); k != kept_->sheet_id_of_rel.end())
        kept_->sheet_ids[sheet->id] = k->second;
      parts[i] = r->target;
      book_->sheets.push_back(sheet);
    }
    if (book_->sheets.empty()) fail("the workbook has no worksheets");

    std::vector<uint32_t> style_ids;
    for (const Style& s : styles_read.get()) style_ids.push_back(book_->styles.intern(s));
    for (auto& s : book_->sheets) base_style(*s, style_ids[0]);
    names(wb, id_at);

    SheetContext ctx;
    ctx.grid = app_.grid;
    ctx.date1904 = wb.date1904;
    ctx.full_calc_on_load = wb.full_calc_on_load;
    ctx.cells_left = &cells_left_;
    ctx.budget = &pkg_.budget();
    ctx.lost = &lost_;
    ctx.later_strings = &strings_read;
    ctx.styles = &style_ids;
    size_t first_selected = SIZE_MAX;
    for (size_t i = 0; i < wb.sheets.size(); ++i) {
      if (!id_at[i]) continue;
      const int32_t id = id_at[i];
      bool selected = false;
      // A sheet read again from the start gets a fresh model, as it was before its part was read.
      auto fresh = [this, id, &style_ids]() -> SheetModel& {
        for (auto& slot : book_->sheets) {
          if (slot->id != id) continue;
          auto again = std::make_shared<SheetModel>(id, slot->name, book_.get(), app_.grid);
          again->visible = slot->visible;
          base_style(*again, style_ids[0]);
          slot = again;
          return *slot;
        }
        fail("a sheet went missing");
      };
      // What lies outside the rows comes back for the record of what the host does not model.
      std::string outside;
      read_sheet_part(pkg_, parts[i], *book_->sheet_by_id(id), ctx, selected, threads, fresh, &outside);
      SheetModel* sheet = book_->sheet_by_id(id);
      sheet->kept =
          capture_sheet(pkg_, parts[i], "sheet '" + utf8(sheet->name) + "'", capture_, std::move(outside));
      if (selected && first_selected == SIZE_MAX) first_selected = i;
    }
    strings_read.get();  // a shared strings part no cell uses must still be readable
    size_t tab = wb.active_tab < wb.sheets.size() ? wb.active_tab : 0;
    if (!id_at[tab] && first_selected != SIZE_MAX) tab = first_selected;
    book_->active_sheet = 0;
    for (size_t k = 0; k < book_->sheets.size(); ++k)
      if (book_->sheets[k]->id == id_at[tab]) book_->active_sheet = k;

    book_->protect_structure = wb.lock_structure;
    book_->protect_windows = wb.lock_windows;
    book_->verifier = wb.verifier;
    capture_parts(pkg_, *kept_, capture_);
    book_->kept = std::move(kept_);
    lost_.insert(capture_.lost.begin(), capture_.lost.end());
    book_->lost_on_save.assign(lost_.begin(), lost_.end());
    book_->saved = true;
    return book_;
  }

 private:
  // What a cell without a format of its own shows: the file's first cell format.
  void base_style(SheetModel& sheet, uint32_t first) {
    if (first == StyleTable::kDefault) return;
    const Style base = book_->styles.get(first);
    StyleEdit edit(book_->styles, [&base](Style& x) { x = base; });
    sheet.cells.apply_style(Rect{1, 1, app_.grid.rows, app_.grid.cols}, edit);
  }

  void names(const WorkbookPart& wb, const std::vector<int32_t>& id_at) {
    // The names read so far, by scope and folded name: a file may define a million of them, and each is
    // checked against all earlier ones.
    std::unordered_set<String> seen;
    seen.reserve(wb.names.size());
    for (const auto& n : wb.names) {
      String name = utf16(n.name);
      int32_t scope = kNoSheet;
      if (n.local_sheet >= 0) {
        if (size_t(n.local_sheet) >= id_at.size()) fail("name '" + n.name + "' belongs to no sheet");
        scope = id_at[size_t(n.local_sheet)];
        if (!scope) continue;  // a name of a sheet the host does not keep
      }
      String text = strip_future_prefixes(utf16(n.text), book_->future_functions);
      if (!text.empty() && text[0] == u'=') text.erase(0, 1);
      if (runtime::starts_with_ascii_ci(name, u"_xlnm.")) {
        name.erase(0, 6);
        if (runtime::equal_ascii_ci(name, u"_FilterDatabase")) {  // the AutoFilter's own: kept with it
          kept_->names.push_back(xlsx::KeptName{n.name, n.text, scope, n.hidden});
          continue;
        }
        if (runtime::equal_ascii_ci(name, u"Print_Titles") && scope != kNoSheet) {
          SheetModel* s = book_->sheet_by_id(scope);
          for (const String& part : split_union(text)) {
            try {
              NodePtr t = parse_formula(part, parse_options(*book_, false));
              if (t->kind != NodeKind::Ref) continue;
              // Kept as PrintTitleRows and PrintTitleColumns answer a title set through the host.
              const Rect& x = t->ref.rect;
              const GridSize g = s->cells.grid();
              if (x.whole_rows(g))
                s->page.print_title_rows = a1_rect_text(Rect{x.r1, 1, x.r2, g.cols}, true, true, g);
              else if (x.whole_cols(g))
                s->page.print_title_columns = a1_rect_text(Rect{1, x.c1, g.rows, x.c2}, true, true, g);
            } catch (const FormulaSyntaxError&) {
              lost_.insert("the print titles of sheet '" + utf8(s->name) + "'");
            }
          }
          continue;
        }
      }
      String key(2, u'\0');
      key[0] = static_cast<char16_t>(uint32_t(scope) >> 16);
      key[1] = static_cast<char16_t>(uint32_t(scope) & 0xFFFF);
      key += folded_name(name);
      if (!seen.insert(std::move(key)).second) fail("duplicate defined name '" + n.name + "'");
      NameDef def;
      def.name = name;
      def.scope = scope;
      def.visible = !n.hidden;
      try {
        def.formula = parse_formula(text, parse_options(*book_, false, 1, 1, true));
      } catch (const FormulaSyntaxError&) {
        // A formula the host cannot read (a reference into another workbook): kept as the file wrote it.
        kept_->names.push_back(xlsx::KeptName{n.name, n.text, scope, n.hidden});
        continue;
      }
      book_->names.push_back(std::move(def));
    }
  }

  AppModel& app_;
  Package pkg_;
  std::atomic<uint64_t> cells_left_;
  std::shared_ptr<WorkbookModel> book_;
  std::set<std::string> lost_;
  std::shared_ptr<KeptBook> kept_;
  CaptureState capture_;
};

}  // namespace

std::shared_ptr<WorkbookModel> read_xlsx(AppModel& app, std::string bytes, const ReadLimits& limits) {
  try {
    return BookReader(app, std::move(bytes), limits).read();
  } catch (const ReadError&) {
    throw;  // a BudgetError among them
  } catch (const std::bad_alloc&) {
    fail("out of memory");
  } catch (const AutomationError& e) {
    fail(utf8(e.description()));
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

}  // namespace lorvane::host::xlsx
