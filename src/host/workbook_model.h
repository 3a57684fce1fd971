// The state of the in-memory application: the application, its workbooks and their sheets. The
// automation objects (Application, Workbook, Worksheet, Range, ...) are views over this state; the
// state never points back at them except for the identity caches below.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/cell_store.h"
#include "host/ref_tracker.h"
#include "host/style.h"
#include "host/xlsx/password_verifier.h"
#include "lorvane/events.h"
#include "lorvane/object.h"
#include "lorvane/variant.h"

namespace lorvane::host::xlsx {
struct KeptBook;
struct KeptSheet;
}  // namespace lorvane::host::xlsx

namespace lorvane::host {

struct AppModel;
struct WorkbookModel;

struct PageSetupModel {
  String print_title_rows, print_title_columns;
  double left_margin = 50.4, right_margin = 50.4, top_margin = 54, bottom_margin = 54;  // points
  double header_margin = 21.6, footer_margin = 21.6;
  int32_t orientation = 1;  // xlPortrait
  Variant zoom = Variant(100);
  Variant fit_wide = Variant(1), fit_tall = Variant(1);
};

struct ProtectionModel {
  bool on = false;
  String password;
  bool contents = true, drawing = true, scenarios = true, ui_only = false;
  bool format_cells = false, format_columns = false, format_rows = false;
  bool insert_columns = false, insert_rows = false, delete_columns = false, delete_rows = false;
  PasswordVerifier verifier;  // from a file, which keeps no password
};

struct SheetModel {
  SheetModel(int32_t id_, String name_, WorkbookModel* book_, GridSize grid);
  int32_t id;
  String name;
  WorkbookModel* book;
  CellStore cells;
  RefTracker tracker;
  std::vector<Rect> merges;
  ProtectionModel protection;
  int32_t visible = -1;  // xlSheetVisible
  double standard_width = 8.43;
  // Sizes given to every column (row) at once; 0 = the standard width (default height).
  int32_t base_col_px = 0;
  double base_row_pt = 0;
  PageSetupModel page;
  // What the window shows of this sheet.
  std::vector<Rect> selection{Rect{}};
  int32_t active_row = 1, active_col = 1;
  int32_t split_row = 0, split_col = 0;
  bool freeze = false;
  // First cells of the array formulas read from the file, with their formula text as the file writer
  // formats it: the host holds them as plain formulas, the writer writes them back as one-cell array
  // formulas while that text is unchanged.
  std::map<std::pair<int32_t, int32_t>, String> array_formulas;
  // The sheet elements and relationships of the part it was read from that the host does not model,
  // written back when it is saved; none for a sheet the host made.
  std::shared_ptr<xlsx::KeptSheet> kept;
  Object* view = nullptr;  // the Worksheet object while one exists (keeps object identity)
  // False once the sheet is deleted or its workbook closed: `book` may then point at freed state, and
  // every object over this sheet raises instead of reaching it.
  bool alive = true;
};

struct NameDef {
  String name;
  int32_t scope = 0;  // kNoSheet: workbook level; else the sheet's number
  NodePtr formula;
  bool visible = true;
};

// The workbook's defined names in the order they were made, with an index by scope and case-folded name
// so that finding one costs the same however many there are. The index covers the names from the front
// up to the last one looked at; it is extended on the next lookup after names are added, and built again
// after one is removed or renamed (call renamed()). Changing a name's text or scope in place other than
// through renamed() is not allowed. Lookups may run on several threads at once (the sheets of a file
// are parsed in parallel); changes to the list may not run beside them.
class NameList {
 public:
  NameList() = default;
  NameList(NameList&& other) noexcept : items_(std::move(other.items_)) { other.renamed(); }
  NameList& operator=(NameList&& other) noexcept {
    items_ = std::move(other.items_);
    renamed();
    other.renamed();
    return *this;
  }

  using iterator = std::vector<NameDef>::iterator;
  using const_iterator = std::vector<NameDef>::const_iterator;

  iterator begin() noexcept { return items_.begin(); }
  iterator end() noexcept { return items_.end(); }
  const_iterator begin() const noexcept { return items_.begin(); }
  const_iterator end() const noexcept { return items_.end(); }
  size_t size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.empty(); }
  NameDef& operator[](size_t i) { return items_[i]; }
  const NameDef& operator[](size_t i) const { return items_[i]; }
  NameDef& back() { return items_.back(); }
  const NameDef& back() const { return items_.back(); }
  NameDef* data() noexcept { return items_.data(); }
  const NameDef* data() const noexcept { return items_.data(); }
  void reserve(size_t n) { items_.reserve(n); }

  void push_back(NameDef&& def) { items_.push_back(std::move(def)); }
  iterator erase(const_iterator at);
  iterator erase(const_iterator from, const_iterator to);
  void clear() noexcept;
  // After a name's text changed in place.
  void renamed() noexcept;

  // The first name defined at `scope` (kNoSheet: the workbook) equal to `name` without regard to case,
  // or null.
  NameDef* find(StringView name, int32_t scope);

 private:
  struct Key {
    int32_t scope;
    String folded;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const noexcept {
      return std::hash<String>{}(k.folded) ^ (size_t(uint32_t(k.scope)) * 0x9E3779B97F4A7C15ull);
    }
  };

  std::vector<NameDef> items_;
  std::mutex index_lock_;                           // over index_ and indexed_ while finding
  std::unordered_map<Key, size_t, KeyHash> index_;  // -> position of the first such name
  size_t indexed_ = 0;                              // names [0, indexed_) are in index_
};

// What identifies a file's state on disk: Save refuses to replace a file that another program changed.
struct FileStamp {
  bool known = false;
  uint64_t device = 0, inode = 0, size = 0;
  int64_t mtime_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

struct WorkbookModel {
  AppModel* app = nullptr;
  String name;
  String path;
  std::vector<std::shared_ptr<SheetModel>> sheets;
  NameList names;
  StyleTable styles;
  bool saved = true;
  // Counts changes; a formula result computed under an older count is computed again when read.
  uint64_t epoch = 1;
  bool protect_structure = false, protect_windows = false;
  String password;
  bool password_set = false;
  PasswordVerifier verifier;  // from a file, which keeps no password
  size_t active_sheet = 0;
  bool read_only = false;
  // The file as it was when opened or last saved.
  FileStamp file_stamp;
  // What the file it was opened from held that the host cannot represent; Save over that file refuses
  // while this is not empty.
  std::vector<std::string> lost_on_save;
  // The parts and workbook elements of that file the host does not model, written back when it is saved.
  std::shared_ptr<xlsx::KeptBook> kept;
  // Functions the file it was opened from wrote with a prefix ("_xlfn."): upper-case name -> prefix.
  // Formulas show them without it; saving puts it back.
  std::map<String, String> future_functions;
  // The workbook's window inside the application window.
  int32_t window_state = -4137;                    // xlMaximized
  double window_width = 600, window_height = 400;  // when xlNormal, points
  int32_t next_sheet_id = 1;
  Object* view = nullptr;
  // False once the workbook is closed; its sheets are then no longer alive either.
  bool open = true;

  SheetModel* sheet_by_id(int32_t id) const;
  SheetModel* sheet_by_name(StringView name) const;  // case-insensitive
  // Closes the workbook: it and every sheet of it stop being usable.
  void close() noexcept;
};

// Using an object of a deleted sheet or a closed workbook raises "Object required" (424), as a range
// whose cells were deleted does.
[[noreturn]] void raise_object_gone();
inline void check_alive(const SheetModel& sheet) {
  if (!sheet.alive) raise_object_gone();
}
inline void check_open(const WorkbookModel& book) {
  if (!book.open) raise_object_gone();
}

struct AppModel {
  std::vector<std::shared_ptr<WorkbookModel>> workbooks;
  size_t active_workbook = 0;
  int32_t calculation = -4105;  // xlCalculationAutomatic
  bool display_alerts = true;
  int32_t enable_cancel_key = 1;
  bool screen_updating = true;
  bool enable_events = true;
  int32_t window_state = -4137;  // xlMaximized
  int32_t reference_style = 1;   // xlA1
  int32_t sheets_in_new_workbook = 1;
  GridSize grid = kGridXlsx;
  int32_t books_created = 0;
  double usable_width = 1440, usable_height = 780;  // the room a maximised workbook window takes
  EventSource events;
  Object* view = nullptr;
  std::weak_ptr<AppModel> self;

  WorkbookModel* active_book() const;
  bool automatic() const noexcept { return calculation != -4135; }
};

}  // namespace lorvane::host
