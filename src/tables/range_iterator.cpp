/*
 * Walks a table on a worksheet, turning row positions and field indexes into cell ranges through
 * calls to the host. Positions are worksheet row numbers, not offsets in the table. init must bind
 * a block first; the position then lives in band_, which pos() reads back, with pos_ as the last
 * row known. Field names are evaluated on the sheet and kept in the cache until init, init_copy or
 * a reset clears it. If the application raises events, a change on the table's sheet renews the
 * band, or unbinds the iterator when the cells no longer answer.
 */
#include "tables/range_iterator.h"

#include <algorithm>

#include "frame/error_description.h"
#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "names/nm_utils.h"
#include "runtime/convert.h"
#include "runtime/like_pattern.h"
#include "runtime/runtime_error.h"
#include "tables/column_blocks.h"
#include "tables/table_host.h"

namespace lorvane::tables {

namespace {

constexpr int32_t kFieldIndexError = kObjectErrorBase + 1;

// Match reads "~", "*" and "?" as its own wildcards; escaped, they stand for themselves.
String escape_for_match(StringView text) {
  String out;
  out.reserve(text.size());
  for (char16_t c : text) {
    // The text 5*? becomes 5~*~?, and a lone ~ becomes ~~.
    if (c == u'~' || c == u'*' || c == u'?') out += u'~';
    out += c;
  }
  return out;
}

int32_t long_or(const CallFrame& f, size_t i, int32_t fallback) {
  return f.given(i) ? runtime::to_long(f.arg(i)) : fallback;
}
bool bool_or(const CallFrame& f, size_t i, bool fallback) {
  return f.given(i) ? runtime::to_boolean(f.arg(i)) : fallback;
}
String text_arg(const CallFrame& f, size_t i) {
  return runtime::to_text(f.arg(i));
}

}  // namespace

// object_of deals with a Variant that holds no object; the cast then turns away other classes. The
// reference keeps nothing alive, so the object in v must outlast its use.
RangeIterator& iterator_of(const Variant& v) {
  Object& o = object_of(v);
  auto* it = dynamic_cast<RangeIterator*>(&o);
  if (!it) runtime::raise_runtime_error(runtime::kTypeMismatch);
  return *it;
}

// The event handler captures this, so it has to be unsubscribed before the object goes.
RangeIterator::~RangeIterator() {
  unbind_application();
}

Variant RangeIterator::sheet() const {
  return sheet_.is_object() ? sheet_ : refsh();
}

Variant RangeIterator::refrn() const {
  return table_.is_object() ? table_ : Variant::nothing();
}
Variant RangeIterator::refsh() const {
  return get(refrn(), u"Worksheet");
}
Variant RangeIterator::refbk() const {
  return get(refsh(), u"Parent");
}

// The block's first row is its top edge, so data begins one row lower: a block on rows 5 to 9
// gives 6.
int32_t RangeIterator::pos0() const {
  return row_of(refrn()) + 1;
}
// The closing row is row + count - 1, and the last data row is one less: rows 5 to 9 give 5 + 5 -
// 2 = 8. A block of just two rows, 5 and 6, gives 5, which is below pos0 (6); that is how an empty
// table shows.
int32_t RangeIterator::pos9() const {
  const Variant t = refrn();
  return row_of(t) + row_count(t) - 2;
}

// Field indexes start at 1 on the table's first column, so field 2 of a table starting in column 3
// is column 4. The sum is taken in 64 bits because an extreme index would overflow int32_t.
int32_t RangeIterator::column_of_field(int32_t ind_field) const {
  return clamp32(int64_t(column_of(refrn())) + ind_field - 1);
}

// Steps from the row the band stands on now, so rows inserted above since the last move are
// already counted. Nothing stops the step at the table's edges; is_end and is_beforebeg tell when
// it has left the data.
void RangeIterator::inc() {
  set_pos(clamp32(int64_t(pos()) + 1));
}
void RangeIterator::dec() {
  set_pos(clamp32(int64_t(pos()) - 1));
}

Variant RangeIterator::row_band(int32_t row) const {
  const Variant t = refrn();
  return sheet_block(sheet_, row, column_of(t), 1, column_count(t));
}

int32_t RangeIterator::pos() {
  int32_t table_col = 0;
  return pos(table_col);
}

int32_t RangeIterator::pos(int32_t& table_col) {
  // Stays 0 on both early returns, which tells refi to read the column itself.
  table_col = 0;
  if (!band_.is_object()) return pos_;
  // A band whose cells were deleted fails on its first member: the last known row stands. A band that
  // fails because its sheet is gone (deleted, or its workbook closed) leaves with the host's error.
  int32_t band_row = 0;
  try {
    band_row = row_of(band_);
  } catch (const AutomationError&) {
    // The value is not used: the read is there to raise when the sheet itself no longer answers.
    if (sheet_.is_object()) get(sheet_, u"Index");
    return pos_;
  }
  const Variant t = refrn();
  table_col = column_of(t);
  // Columns inserted or deleted inside the table change its width but not the band's.
  const int32_t width = column_count(t);
  // The band is remade on the same row from the table's present first column and width, so a band
  // of 4 cells becomes 5 once the table is 5 columns wide.
  if (column_of(band_) != table_col || column_count(band_) != width) {
    band_ = sheet_block(sheet_, band_row, table_col, 1, width);
    band_row = row_of(band_);
  }
  // Remembered as the fallback for a later call in which the band no longer answers.
  pos_ = band_row;
  return pos_;
}

// A row off the sheet cannot be held by a range, so pos_ alone keeps the number and does not
// follow inserted rows. That lets an iterator stand at 0, above a table whose edge is row 1. Rows
// on the sheet but outside the table still get a band.
void RangeIterator::set_pos(int32_t p) {
  pos_ = p;
  if (p < 1 || p > sheet_row_count(sheet())) {
    band_ = Variant();
    return;
  }
  band_ = row_band(p);
}

// False at every position of an empty table, since pos9 is then below pos0.
bool RangeIterator::is_actual() {
  const int32_t p = pos();
  return pos0() <= p && p <= pos9();
}

// Compares places, not objects: two iterators are equal when they stand on the same row and their
// tables have the same address, even if each holds its own range object.
bool RangeIterator::is_eq(RangeIterator& other) {
  if (pos() != other.pos()) return false;
  auto external = [](const Variant& t) {
    // The last argument asks for the external address, which names the workbook and sheet, so
    // equal cell addresses on two sheets differ.
    return runtime::to_text(get(t, u"Address", {true, true, 1, true}));
  };
  return external(refrn()) == external(other.refrn());
}

// The row counts from the position and the column from the table's first column: at row 7, field 3
// with delta -1 in a table starting in column 2 is row 6, column 4. The cell is not checked
// against the table's bounds.
Variant RangeIterator::refi(int32_t ind_field, int32_t delta) {
  int32_t table_col = 0;
  const int32_t row = clamp32(int64_t(pos(table_col)) + delta);
  if (table_col == 0) table_col = column_of(refrn());
  return sheet_cell(sheet(), row, clamp32(int64_t(table_col) + ind_field - 1));
}
Variant RangeIterator::ref(StringView field, int32_t delta) {
  return refi(field_index(field), delta);
}
Variant RangeIterator::val(StringView field, int32_t delta) {
  return get(ref(field, delta), u"Value");
}
Variant RangeIterator::vali(int32_t ind_field, int32_t delta) {
  return get(refi(ind_field, delta), u"Value");
}
Variant RangeIterator::refdf(int32_t delta) {
  return refi(df_, delta);
}
Variant RangeIterator::valdf(int32_t delta) {
  return vali(df_, delta);
}

// Takes size rows at the table's full width, starting delta rows from the position: at row 10,
// delta -2 and size 3 cover rows 8 to 10.
Variant RangeIterator::ref_r(int32_t delta, int32_t size) {
  const Variant t = refrn();
  return sheet_block(sheet(), clamp32(int64_t(pos()) + delta), column_of(t), size, column_count(t));
}

Variant RangeIterator::ref_c(StringView field, bool with_bounds) {
  return ref_ci(field_index(field), with_bounds);
}
Variant RangeIterator::ref_cdf(bool with_bounds) {
  return ref_ci(df_, with_bounds);
}

// For a block on rows 5 to 9, with_bounds gives rows 5 to 9 of the column, edges included, and
// otherwise the data rows 6 to 8. The position plays no part.
Variant RangeIterator::ref_ci(int32_t ind_field, bool with_bounds) {
  const Variant t = refrn();
  const Variant sh = sheet();
  const int32_t col = column_of_field(ind_field);
  if (with_bounds) return sheet_block(sh, row_of(t), col, row_count(t), 1);
  const int32_t first = pos0(), last = pos9();
  if (last < first) return Variant::nothing();
  return sheet_block(sh, first, col, last - first + 1, 1);
}

Variant RangeIterator::resolve_field(StringView field) {
  if (auto hit = cache_.find(field)) return *hit;
  names::NmUtils nm;
  Variant value = nm.x_Scalar(call(sheet(), u"Evaluate", {Variant(String(field))}));
  // Only whole numbers are cached. A name that gives anything else is evaluated again next time,
  // so defining it later takes effect at once; a cached index, however, outlives a change of its
  // name until the cache is cleared.
  if (is_integral_number(value)) cache_.store(field, value);
  return value;
}

int32_t RangeIterator::field_index(StringView field) {
  return runtime::to_long(resolve_field(field));
}

// A whole number is taken as the index itself; anything else is read as a field name. df_ is
// assigned last, so a failure leaves the earlier index standing.
void RangeIterator::set_df(const Variant& df0) {
  try {
    if (is_integral_number(df0)) {
      df_ = runtime::to_long(df0);
    } else {
      df_ = field_index(runtime::to_text(df0));
    }
  } catch (const AutomationError& e) {
    String text =
        frame::localized(u"(1) Ошибка при вычислении номера поля.", u"(1) Field index calculation error.");
    // The host's own description travels inside the new error, which carries this class's number
    // and name.
    throw AutomationError(kFieldIndexError, kRangeIteratorClassName,
                          frame::ErrorDescription(kRangeIteratorClassName, text, u"set_df", e.description()));
  }
}

// Returns all state except the cache to that of a new iterator. Both callers clear the cache
// themselves.
void RangeIterator::unbind() noexcept {
  unbind_application();
  table_ = Variant();
  sheet_ = Variant();
  band_ = Variant();
  pos_ = 0;
  df_ = 0;
  valid_ = false;
}

void RangeIterator::init(const Variant& rn, const Variant& df0) {
  // Copied first: rn may be this iterator's own refrn, passed by reference.
  const Variant block = rn;
  const Variant first_field = df0;
  // The same name may give another index on the new table's sheet.
  cache_.clear();
  valid_ = is_valid_block(block);
  // An unusable block raises nothing here: the iterator ends up unbound and is_valid tells the
  // caller.
  if (!valid_) {
    unbind();
    return;
  }
  // The order matters from here. to_beg reads the first row from table_ and lays the band on
  // sheet_, and set_df may evaluate a name on that sheet, so both must be set before. Subscribing
  // comes last, so change events reach the iterator only when it is fully set up.
  unbind_application();
  table_ = block;
  sheet_ = get(block, u"Worksheet");
  to_beg();
  set_df(first_field);
  bind_application(get(block, u"Application"));
}

void RangeIterator::init_copy(RangeIterator& src) {
  // A copy onto itself must stop here: unbind_application would empty app_ before it was read back
  // from src, and the subscription would be lost.
  if (&src == this) {
    cache_.clear();
    return;
  }
  unbind_application();
  pos_ = src.pos_;
  table_ = src.table_;
  sheet_ = src.sheet_;
  df_ = src.df_;
  valid_ = src.valid_;
  // Both bands may refer to one range object, yet the iterators move independently, because
  // set_pos puts a new range in band_ instead of altering the old one.
  band_ = src.band_;
  // A cookie belongs to one subscription and its handler to one iterator, so the copy subscribes
  // for itself.
  if (src.app_.is_object()) bind_application(src.app_);
  cache_.set_enabled(src.cache_.enabled());
  cache_.clear();
}

// Switching the cache off does not drop its entries: they answer again once it is switched on,
// unless reset_cache has cleared them.
void RangeIterator::nc_control(bool enable_cache, bool reset_cache) {
  cache_.set_enabled(enable_cache);
  if (reset_cache) cache_.clear();
}

// app must not refer to this iterator's own app_, which the first step empties. app_ is kept even
// when there are no events to subscribe to, because findi calls the application through it.
void RangeIterator::bind_application(const Variant& app) {
  unbind_application();
  app_ = app;
  // An application that raises no events (a stand-in, a wrapper) still serves every other member.
  auto* raiser = holds_object(app) ? dynamic_cast<EventRaiser*>(app.object()) : nullptr;
  if (!raiser) return;
  app_events_ = raiser;
  cookie_ = raiser->events().subscribe([this](StringView event, Arguments& args) {
    if (args.positional_count() >= 1 && runtime::equal_ci(event, u"SheetChange"))
      appl_SheetChange(args.positional(0));
  });
}

// Unsubscribes before app_ is released, since app_events_ is a bare pointer to the object app_
// holds. Calling it with nothing bound has no effect.
void RangeIterator::unbind_application() noexcept {
  if (app_events_) app_events_->events().unsubscribe(cookie_);
  app_events_ = nullptr;
  cookie_ = 0;
  app_ = Variant();
}

void RangeIterator::appl_SheetChange(const Variant& sh) noexcept {
  // Sheets are compared by object identity, and changes on other sheets are ignored.
  if (!holds_object(sh) || !holds_object(sheet_) || sh.object() != sheet_.object()) return;
  try {
    // Reads the current row and lays a fresh band there at the table's present width. When the
    // table's cells no longer answer, one of these reads raises and the handler below unbinds.
    set_pos(pos());
  } catch (const AutomationError&) {
    // The table's cells are gone: the iterator no longer stands for a table.
    cache_.clear();
    unbind();
  }
}

// Searches one column between two rows and moves to the first hit. Without a hit the position goes
// to the end, so the caller tests is_end afterwards; the old position is not kept.
RangeIterator& RangeIterator::findi(const Variant& v, int32_t ind_field, int32_t from_pos, int32_t to_pos,
                                    bool wildcards) {
  const int32_t first = pos0(), last = pos9();
  // 0 stands for the table's own limit, and rows outside the data are pulled in: with data on rows
  // 6 to 8, a search from 2 to 20 runs from 6 to 8.
  if (from_pos == 0 || from_pos < first) from_pos = first;
  if (to_pos == 0 || to_pos > last) to_pos = last;
  // An empty table ends here too, before a range without rows could be asked for.
  if (to_pos < from_pos) {
    to_end();
    return *this;
  }
  const int32_t col = column_of_field(ind_field);
  const Variant sh = sheet();
  if (!wildcards) {
    // Only text is escaped; other values go to Match with their type unchanged.
    const Variant sought = v.is_string() ? Variant(escape_for_match(v.string())) : v;
    int32_t found = 0;
    try {
      // app_ is still empty if set_df raised during init, so the table's own application is asked
      // instead.
      const Variant app = app_.is_object() ? app_ : get(refrn(), u"Application");
      Variant k = call(get(app, u"WorksheetFunction"), u"Match",
                       {sought, sheet_block(sh, from_pos, col, to_pos - from_pos + 1, 1), 0});
      found = runtime::to_long(k);
    } catch (const AutomationError&) {
      found = 0;  // the host raises when nothing matches
    }
    if (found >= 1) {
      // Match counts from 1 within the cells searched: from_pos 6 and a result of 3 give row 8.
      set_pos(from_pos + found - 1);
    } else {
      to_end();
    }
    return *this;
  }
  // Here v is itself the pattern, so it is not escaped, and each cell is compared as text.
  const runtime::LikePattern pattern(runtime::to_text(v), false);
  const int32_t row = scan_column(sh, col, from_pos, to_pos, [&](int32_t, const Variant& cell) {
    return pattern.matches(runtime::to_text(cell));
  });
  if (row > 0) {
    set_pos(row);
  } else {
    to_end();
  }
  return *this;
}

// The name is resolved before the search starts, so a bad name raises without moving the position.
RangeIterator& RangeIterator::find(const Variant& v, StringView field, int32_t from_pos, int32_t to_pos,
                                   bool wildcards) {
  return findi(v, field_index(field), from_pos, to_pos, wildcards);
}

RangeIterator& RangeIterator::finddf(const Variant& v, int32_t from_pos, int32_t to_pos, bool wildcards) {
  return findi(v, df_, from_pos, to_pos, wildcards);
}

void RangeIterator::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  static const DispatchTable<RangeIterator> table = [] {
    using T = RangeIterator;
    DispatchTable<T> t;
    // The find members return the iterator itself as an object, so a script can go on with a
    // member of the result.
    auto self_variant = [](T& self) { return Variant(static_cast<Object*>(&self)); };
    t.get(u"refrn", [](T& s, CallFrame& f) { f.result() = s.refrn(); });
    t.get(u"refsh", [](T& s, CallFrame& f) { f.result() = s.refsh(); });
    t.get(u"refbk", [](T& s, CallFrame& f) { f.result() = s.refbk(); });
    t.get(u"is_valid", [](T& s, CallFrame& f) { f.result() = s.is_valid(); });
    // A parameter marked true may be omitted. The fallbacks in these handlers repeat the default
    // arguments of the class declaration and have to change with them.
    t.get(u"ref", {{u"field"}, {u"delta", true}},
          [](T& s, CallFrame& f) { f.result() = s.ref(text_arg(f, 0), long_or(f, 1, 0)); });
    t.get(u"refi", {{u"ind_field"}, {u"delta", true}},
          [](T& s, CallFrame& f) { f.result() = s.refi(runtime::to_long(f.arg(0)), long_or(f, 1, 0)); });
    t.get(u"val", {{u"field"}, {u"delta", true}},
          [](T& s, CallFrame& f) { f.result() = s.val(text_arg(f, 0), long_or(f, 1, 0)); });
    t.get(u"vali", {{u"ind_field"}, {u"delta", true}},
          [](T& s, CallFrame& f) { f.result() = s.vali(runtime::to_long(f.arg(0)), long_or(f, 1, 0)); });
    t.get(u"refdf", {{u"delta", true}}, [](T& s, CallFrame& f) { f.result() = s.refdf(long_or(f, 0, 0)); });
    t.get(u"valdf", {{u"delta", true}}, [](T& s, CallFrame& f) { f.result() = s.valdf(long_or(f, 0, 0)); });
    t.method(u"ref_r", {{u"delta", true}, {u"size", true}},
             [](T& s, CallFrame& f) { f.result() = s.ref_r(long_or(f, 0, 0), long_or(f, 1, 1)); });
    t.method(u"ref_c", {{u"field"}, {u"with_bounds", true}},
             [](T& s, CallFrame& f) { f.result() = s.ref_c(text_arg(f, 0), bool_or(f, 1, false)); });
    t.method(u"ref_ci", {{u"ind_field"}, {u"with_bounds", true}}, [](T& s, CallFrame& f) {
      f.result() = s.ref_ci(runtime::to_long(f.arg(0)), bool_or(f, 1, false));
    });
    t.method(u"ref_cdf", {{u"with_bounds", true}},
             [](T& s, CallFrame& f) { f.result() = s.ref_cdf(bool_or(f, 0, false)); });
    t.method(u"find", {{u"v"}, {u"field"}, {u"from_pos", true}, {u"to_pos", true}, {u"wildcards", true}},
             [self_variant](T& s, CallFrame& f) {
               f.result() = self_variant(s.find(f.arg(0), text_arg(f, 1), long_or(f, 2, 0), long_or(f, 3, 0),
                                                bool_or(f, 4, false)));
             });
    t.method(u"findi", {{u"v"}, {u"ind_field"}, {u"from_pos", true}, {u"to_pos", true}, {u"wildcards", true}},
             [self_variant](T& s, CallFrame& f) {
               f.result() = self_variant(s.findi(f.arg(0), runtime::to_long(f.arg(1)), long_or(f, 2, 0),
                                                 long_or(f, 3, 0), bool_or(f, 4, false)));
             });
    t.method(u"finddf", {{u"v"}, {u"from_pos", true}, {u"to_pos", true}, {u"wildcards", true}},
             [self_variant](T& s, CallFrame& f) {
               f.result() =
                   self_variant(s.finddf(f.arg(0), long_or(f, 1, 0), long_or(f, 2, 0), bool_or(f, 3, false)));
             });
    t.get(u"pos", [](T& s, CallFrame& f) { f.result() = s.pos(); });
    // Assigning to pos goes through set_pos, so a script's assignment moves the band as well.
    t.put(u"pos", [](T& s, CallFrame& f) { s.set_pos(runtime::to_long(f.value())); });
    t.method(u"inc", {}, [](T& s, CallFrame&) { s.inc(); });
    t.method(u"dec", {}, [](T& s, CallFrame&) { s.dec(); });
    t.method(u"to_beg", {}, [](T& s, CallFrame&) { s.to_beg(); });
    t.method(u"to_end", {}, [](T& s, CallFrame&) { s.to_end(); });
    t.get(u"is_beg", [](T& s, CallFrame& f) { f.result() = s.is_beg(); });
    t.get(u"is_beforebeg", [](T& s, CallFrame& f) { f.result() = s.is_beforebeg(); });
    t.get(u"is_end", [](T& s, CallFrame& f) { f.result() = s.is_end(); });
    t.get(u"is_actual", [](T& s, CallFrame& f) { f.result() = s.is_actual(); });
    t.get(u"is_eq", {{u"i"}}, [](T& s, CallFrame& f) { f.result() = s.is_eq(iterator_of(f.arg(0))); });
    t.get(u"pos0", [](T& s, CallFrame& f) { f.result() = s.pos0(); });
    t.get(u"pos9", [](T& s, CallFrame& f) { f.result() = s.pos9(); });
    t.get(u"is_empty", [](T& s, CallFrame& f) { f.result() = s.is_empty(); });
    t.get(u"df", [](T& s, CallFrame& f) { f.result() = s.df(); });
    t.method(u"set_df", {{u"df0"}}, [](T& s, CallFrame& f) { s.set_df(f.arg(0)); });
    // Without df0 the table's first column, index 1, is used.
    t.method(u"init", {{u"rn"}, {u"df0", true}},
             [](T& s, CallFrame& f) { s.init(f.arg(0), f.given(1) ? f.arg(1) : Variant(int32_t(1))); });
    t.method(u"init_copy", {{u"src"}}, [](T& s, CallFrame& f) { s.init_copy(iterator_of(f.arg(0))); });
    t.method(u"nc_enabled", {}, [](T& s, CallFrame& f) { f.result() = s.nc_enabled(); });
    t.method(u"nc_control", {{u"enable_cache"}, {u"reset_cache", true}},
             [](T& s, CallFrame& f) { s.nc_control(runtime::to_boolean(f.arg(0)), bool_or(f, 1, false)); });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::tables
