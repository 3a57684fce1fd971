// RangeIteratorUtils: the global class of table utilities: declaration lists, creating and deleting
// tables, sizing them, multi-key search, and iterators over unbounded and colour-delimited tables.
// Ordinary outcomes are result codes (1 done, 0 refused or empty, -1 no room or invalid input, -2 failure
// while naming or colouring); host failures reach the caller unless a member says otherwise.
#pragma once

#include <cstdint>

#include "lorvane/object.h"
#include "lorvane/string.h"
#include "lorvane/variant.h"
#include "tables/range_iterator.h"
#include "tables/riu_column.h"
#include "tables/riu_key.h"
#include "tables/table_enums.h"

namespace lorvane::tables {

// The arguments of riuCreateTable after ret_table, with the type library's defaults.
struct CreateTableRequest {
  Variant anchor = Variant::nothing();
  String table_name;
  Variant col_decl = Variant::nothing();  // a riuColumn list
  int32_t location = riuTLColumns;
  int32_t min_colcount = 0;
  int32_t default_size = 0;
  bool local_table_name = false;
  bool local_col_names = true;
  bool edit_table_name = false;
  bool edit_col_names = false;
  int32_t pre_indent = 1;
  int32_t post_indent = 0;
  Variant table_title = Variant::missing();
  bool col_numbers = false;
  int32_t outline = 0;
  Variant border_color_index = Variant(int32_t(-4142));
  String lower_edge = u" ";
  String right_edge = u" ";
  String heading_name;
  bool edit_heading_name = false;
  bool local_heading_name = true;
  int32_t clear_level = 2;
  // Not a parameter of the late-bound member, which always keeps the sheet's last column free: a C++
  // caller that writes a table on a sheet of its own (the command's tables) may let it reach that column,
  // so that a table as wide as the sheet can be made.
  bool last_column_usable = false;
};

struct DeleteTableRequest {
  int32_t location = riuTLColumns;
  int32_t min_colcount = 0;
  int32_t heading_limit = 0;
  int32_t pre_indent = 0;
  int32_t post_indent = 0;
  bool ignore_extra_data = false;
};

class RangeIteratorUtils final : public Object {
 public:
  String type_name() const override { return kRangeIteratorUtilsClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

  static Ref<riuColumn> riuNewColumn() { return make_object<riuColumn>(); }
  static Ref<riuKey> riuNewKey() { return make_object<riuKey>(); }

  // ret_table receives a new iterator (invalid unless the result is 1); clamped counts are written back
  // into the request.
  static int32_t riuCreateTable(Variant& ret_table, CreateTableRequest& request);
  static int32_t riuDeleteTable(RangeIterator& target, DeleteTableRequest& request);

  static int32_t riuSize(RangeIterator& r, int32_t st = riuTableS);
  // A negative new_size is written back as 0.
  static void riuSetSize(RangeIterator& r, int32_t& new_size, int32_t min_colcount = 0,
                         bool copy_format = true);
  static RangeIterator& riuMultiFind(riuKey& k, RangeIterator& r, int32_t from_pos = 0, int32_t to_pos = 0,
                                     bool wildcards = false);
  static RangeIterator& riuFindNE(const Variant& v, const Variant& field, RangeIterator& r,
                                  int32_t from_pos = 0, int32_t to_pos = 0);

  // r may be Empty or Nothing: it then receives a new iterator. Never raises for host failures.
  static RangeIterator& riuUnbInit(Variant& r, const Variant& rn, const Variant& df0 = Variant(int32_t(1)));
  static int32_t riuUnbAdjust(RangeIterator& r, StringView namestr, bool local_name = false);
  static RangeIterator& riuCuInit(Variant& r, const Variant& origin, int32_t hm_fields,
                                  const Variant& df0 = Variant(int32_t(1)));
  // The colour indexes are optional (Variant::missing()); both must be given to repaint.
  static int32_t riuCuAdjust(RangeIterator& r, StringView namestr = {}, bool local_name = false,
                             const Variant& origin_color_index = Variant::missing(),
                             const Variant& border_color_index = Variant::missing());
};

// An iterator in the caller's variable, a new one when it holds none (Empty or Nothing).
RangeIterator& iterator_in(Variant& r);

// The worksheet's name between apostrophes, an apostrophe inside it doubled as the application writes it
// (undoubled, the application refuses the reference).
String quoted_sheet_name(const Variant& sh);
// quoted_sheet_name + "!" + absolute address of block.
String sheet_reference(const Variant& sh, const Variant& block);

}  // namespace lorvane::tables
