// RangeIterator: a block of worksheet cells read as a table (a top edge row, data rows, a closing row) and
// walked row by row. Columns are addressed by index or by field name (a workbook name that evaluates, on
// the table's sheet, to the column's index). The position is held by a one-row band of cells, so it
// follows its data row when rows are inserted or deleted above it.
#pragma once

#include <cstdint>

#include "lorvane/events.h"
#include "lorvane/object.h"
#include "lorvane/string.h"
#include "lorvane/variant.h"
#include "tables/field_name_cache.h"
#include "tables/table_enums.h"

namespace lorvane::tables {

class RangeIterator final : public Object {
 public:
  RangeIterator() = default;
  ~RangeIterator() override;

  String type_name() const override { return kRangeIteratorClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

  // The table range (Nothing when unbound), its worksheet and that worksheet's workbook.
  Variant refrn() const;
  Variant refsh() const;
  Variant refbk() const;
  bool is_valid() const noexcept { return valid_; }

  Variant ref(StringView field, int32_t delta = 0);
  Variant refi(int32_t ind_field, int32_t delta = 0);
  Variant val(StringView field, int32_t delta = 0);
  Variant vali(int32_t ind_field, int32_t delta = 0);
  Variant refdf(int32_t delta = 0);
  Variant valdf(int32_t delta = 0);
  Variant ref_r(int32_t delta = 0, int32_t size = 1);
  Variant ref_c(StringView field, bool with_bounds = false);
  // Nothing without bounds when the table is empty.
  Variant ref_ci(int32_t ind_field, bool with_bounds = false);
  Variant ref_cdf(bool with_bounds = false);

  RangeIterator& find(const Variant& v, StringView field, int32_t from_pos = 0, int32_t to_pos = 0,
                      bool wildcards = false);
  RangeIterator& findi(const Variant& v, int32_t ind_field, int32_t from_pos = 0, int32_t to_pos = 0,
                       bool wildcards = false);
  RangeIterator& finddf(const Variant& v, int32_t from_pos = 0, int32_t to_pos = 0, bool wildcards = false);

  int32_t pos();
  void set_pos(int32_t p);
  void inc();
  void dec();
  void to_beg() { set_pos(pos0()); }
  void to_end() { set_pos(pos9() + 1); }
  bool is_beg() { return pos() == pos0(); }
  bool is_beforebeg() { return pos() < pos0(); }
  bool is_end() { return pos() > pos9(); }
  bool is_actual();
  bool is_eq(RangeIterator& other);

  int32_t pos0() const;
  int32_t pos9() const;
  bool is_empty() const { return pos9() < pos0(); }
  int32_t df() const noexcept { return df_; }
  void set_df(const Variant& df0);

  void init(const Variant& rn, const Variant& df0 = Variant(int32_t(1)));
  void init_copy(RangeIterator& src);
  bool nc_enabled() const noexcept { return cache_.enabled(); }
  void nc_control(bool enable_cache, bool reset_cache = false);

  // The value a field name resolves to (through the cache), and the field index it gives; a value that is
  // not a number raises the runtime's type mismatch.
  Variant resolve_field(StringView field);
  int32_t field_index(StringView field);
  // Worksheet column of field index i.
  int32_t column_of_field(int32_t ind_field) const;

 private:
  // The position, and the table's first column when reading it needed that (0 otherwise).
  int32_t pos(int32_t& table_col);
  // The table's worksheet (raises as refsh does when there is no table).
  Variant sheet() const;
  void bind_application(const Variant& app);
  void unbind_application() noexcept;
  void appl_SheetChange(const Variant& sh) noexcept;
  Variant row_band(int32_t row) const;
  void unbind() noexcept;

  Variant table_;  // the table range, Empty when unbound
  Variant sheet_;  // its worksheet, kept for the many cell look-ups
  Variant band_;   // one row at the position, Empty outside the sheet
  int32_t df_ = 0;
  bool valid_ = false;
  int32_t pos_ = 0;
  Variant app_;
  EventRaiser* app_events_ = nullptr;
  EventSource::Cookie cookie_ = 0;
  FieldNameCache cache_;
};

// The iterator held by a Variant: 424 when it holds no object, 91 for Nothing, 13 for another class.
RangeIterator& iterator_of(const Variant& v);

}  // namespace lorvane::tables
