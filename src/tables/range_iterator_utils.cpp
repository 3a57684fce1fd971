/*
 * Offers the table utilities as late-bound members: each handler unpacks its arguments by
 * position, fills in defaults and calls the C++ function of the same name. The object the member
 * is called on is not used by the handlers. Creating and deleting a table go through request
 * structs, whose initial field values serve as the defaults. Some arguments work both ways, and
 * those two calls write them back to the caller's variables even when the operation raises.
 */
#include "tables/range_iterator_utils.h"

#include "lorvane/dispatch.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::tables {

namespace {

int32_t long_or(const CallFrame& f, size_t i, int32_t fallback) {
  return f.given(i) ? runtime::to_long(f.arg(i)) : fallback;
}
bool bool_or(const CallFrame& f, size_t i, bool fallback) {
  return f.given(i) ? runtime::to_boolean(f.arg(i)) : fallback;
}
String text_or(const CallFrame& f, size_t i, StringView fallback) {
  return f.given(i) ? runtime::to_text(f.arg(i)) : String(fallback);
}
Variant object_variant(Object& o) {
  return Variant(&o);
}

// object_of deals with a Variant that holds no object, and an object of another class raises a
// type mismatch instead of yielding null. The reference does not keep the list alive.
template <class T>
T& list_of(const Variant& v) {
  auto* p = dynamic_cast<T*>(&object_of(v));
  if (!p) runtime::raise_runtime_error(runtime::kTypeMismatch);
  return *p;
}

// Writes a clamped count back into the caller's variable when it was passed.
void write_back(CallFrame& f, size_t i, int32_t value) {
  // An omitted argument has no variable behind it, so there is nothing to assign.
  if (f.given(i)) f.arg(i) = Variant(value);
}

}  // namespace

void RangeIteratorUtils::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  static const DispatchTable<RangeIteratorUtils> table = [] {
    using T = RangeIteratorUtils;
    DispatchTable<T> t;
    t.method(u"riuNewColumn", {}, [](T&, CallFrame& f) { f.result() = object_variant(*riuNewColumn()); });
    t.method(u"riuNewKey", {}, [](T&, CallFrame& f) { f.result() = object_variant(*riuNewKey()); });
    // The handler reads arguments by their place in this list, counting from 0 for ret_table. A
    // parameter added in the middle shifts every later index, those of the write-backs included.
    t.method(u"riuCreateTable",
             {{u"ret_table"},
              {u"anchor"},
              {u"table_name"},
              {u"col_decl"},
              {u"location", true},
              {u"min_colcount", true},
              {u"default_size", true},
              {u"local_table_name", true},
              {u"local_col_names", true},
              {u"edit_table_name", true},
              {u"edit_col_names", true},
              {u"pre_indent", true},
              {u"post_indent", true},
              {u"table_title", true},
              {u"col_numbers", true},
              {u"outline", true},
              {u"border_color_index", true},
              {u"lower_edge", true},
              {u"right_edge", true},
              {u"heading_name", true},
              {u"edit_heading_name", true},
              {u"local_heading_name", true},
              {u"clear_level", true}},
             [](T&, CallFrame& f) {
               CreateTableRequest q;
               q.anchor = f.arg(1);
               q.table_name = runtime::to_text(f.arg(2));
               q.col_decl = f.arg(3);
               // Each omitted argument falls back to the value the new request already holds, so
               // the defaults are stated once, in the struct.
               q.location = long_or(f, 4, q.location);
               q.min_colcount = long_or(f, 5, q.min_colcount);
               q.default_size = long_or(f, 6, q.default_size);
               q.local_table_name = bool_or(f, 7, q.local_table_name);
               q.local_col_names = bool_or(f, 8, q.local_col_names);
               q.edit_table_name = bool_or(f, 9, q.edit_table_name);
               q.edit_col_names = bool_or(f, 10, q.edit_col_names);
               q.pre_indent = long_or(f, 11, q.pre_indent);
               q.post_indent = long_or(f, 12, q.post_indent);
               // Omitted Variant fields are left alone, and given ones are passed on without
               // conversion.
               if (f.given(13)) q.table_title = f.arg(13);
               q.col_numbers = bool_or(f, 14, q.col_numbers);
               q.outline = long_or(f, 15, q.outline);
               if (f.given(16)) q.border_color_index = f.arg(16);
               q.lower_edge = text_or(f, 17, q.lower_edge);
               q.right_edge = text_or(f, 18, q.right_edge);
               q.heading_name = text_or(f, 19, q.heading_name);
               q.edit_heading_name = bool_or(f, 20, q.edit_heading_name);
               q.local_heading_name = bool_or(f, 21, q.local_heading_name);
               q.clear_level = long_or(f, 22, q.clear_level);
               // The result is collected in a local, so the caller's variable stays unchanged
               // until riuCreateTable has ended, by return or by exception.
               Variant ret;
               int32_t code = 0;
               try {
                 code = riuCreateTable(ret, q);
               } catch (...) {
                 // Whatever the result and the counts hold at the moment of failure still reaches
                 // the caller, and then the same exception goes on.
                 f.arg(0) = ret;
                 write_back(f, 6, q.default_size);
                 write_back(f, 11, q.pre_indent);
                 write_back(f, 12, q.post_indent);
                 throw;
               }
               f.arg(0) = ret;
               // These write-backs mirror those in the catch block; another two-way argument has
               // to be added in both places.
               write_back(f, 6, q.default_size);
               write_back(f, 11, q.pre_indent);
               write_back(f, 12, q.post_indent);
               f.result() = code;
             });
    t.method(u"riuDeleteTable",
             {{u"target"},
              {u"location"},
              {u"min_colcount", true},
              {u"heading_limit", true},
              {u"pre_indent", true},
              {u"post_indent", true},
              {u"ignore_extra_data", true}},
             [](T&, CallFrame& f) {
               DeleteTableRequest q;
               // The target is checked first, so a wrong object raises before the other arguments
               // are converted.
               RangeIterator& target = iterator_of(f.arg(0));
               q.location = runtime::to_long(f.arg(1));
               q.min_colcount = long_or(f, 2, q.min_colcount);
               q.heading_limit = long_or(f, 3, q.heading_limit);
               q.pre_indent = long_or(f, 4, q.pre_indent);
               q.post_indent = long_or(f, 5, q.post_indent);
               q.ignore_extra_data = bool_or(f, 6, q.ignore_extra_data);
               // The destructor writes the counts back both on return and when riuDeleteTable
               // raises. It is declared after the arguments are read, so a failed conversion
               // writes nothing back, and after q, so q still exists when it runs.
               struct WriteBack {
                 CallFrame& f;
                 DeleteTableRequest& q;
                 ~WriteBack() {
                   write_back(f, 4, q.pre_indent);
                   write_back(f, 5, q.post_indent);
                 }
               } write_back_on_exit{f, q};
               f.result() = riuDeleteTable(target, q);
             });
    t.method(u"riuSize", {{u"r"}, {u"st", true}},
             [](T&, CallFrame& f) { f.result() = riuSize(iterator_of(f.arg(0)), long_or(f, 1, riuTableS)); });
    t.method(u"riuSetSize", {{u"r"}, {u"new_size"}, {u"min_colcount", true}, {u"copy_format", true}},
             [](T&, CallFrame& f) {
               RangeIterator& r = iterator_of(f.arg(0));
               int32_t new_size = runtime::to_long(f.arg(1));
               // Done before the resize, so a caller who passed -3 in a variable finds 0 there
               // even if riuSetSize then raises.
               if (new_size < 0) f.arg(1) = Variant(int32_t(0));
               riuSetSize(r, new_size, long_or(f, 2, 0), bool_or(f, 3, true));
             });
    // k must hold a riuKey and r an iterator; anything else raises before the search begins.
    t.method(u"riuMultiFind", {{u"k"}, {u"r"}, {u"from_pos", true}, {u"to_pos", true}, {u"wildcards", true}},
             [](T&, CallFrame& f) {
               f.result() =
                   object_variant(riuMultiFind(list_of<riuKey>(f.arg(0)), iterator_of(f.arg(1)),
                                               long_or(f, 2, 0), long_or(f, 3, 0), bool_or(f, 4, false)));
             });
    // Unlike the iterator's find, which turns the field into text, this passes it on as the
    // Variant it came in.
    t.method(u"riuFindNE", {{u"v"}, {u"field"}, {u"r"}, {u"from_pos", true}, {u"to_pos", true}},
             [](T&, CallFrame& f) {
               f.result() = object_variant(
                   riuFindNE(f.arg(0), f.arg(1), iterator_of(f.arg(2)), long_or(f, 3, 0), long_or(f, 4, 0)));
             });
    // r is passed on as it stands and not through iterator_of, so the handler itself does not
    // require it to hold an iterator already. An omitted df0 becomes 1.
    t.method(u"riuUnbInit", {{u"r"}, {u"rn"}, {u"df0", true}}, [](T&, CallFrame& f) {
      f.result() =
          object_variant(riuUnbInit(f.arg(0), f.arg(1), f.given(2) ? f.arg(2) : Variant(int32_t(1))));
    });
    t.method(u"riuUnbAdjust", {{u"r"}, {u"namestr"}, {u"local_name", true}}, [](T&, CallFrame& f) {
      f.result() = riuUnbAdjust(iterator_of(f.arg(0)), runtime::to_text(f.arg(1)), bool_or(f, 2, false));
    });
    // Here too r goes on unchecked, while hm_fields must convert to a whole number before
    // riuCuInit is called.
    t.method(u"riuCuInit", {{u"r"}, {u"origin"}, {u"hm_fields"}, {u"df0", true}}, [](T&, CallFrame& f) {
      f.result() = object_variant(riuCuInit(f.arg(0), f.arg(1), runtime::to_long(f.arg(2)),
                                            f.given(3) ? f.arg(3) : Variant(int32_t(1))));
    });
    // An omitted colour travels as the missing marker and not as a number, so riuCuAdjust can tell
    // a colour left out from one that was given. r, by contrast with the two init calls, must
    // already hold an iterator.
    t.method(u"riuCuAdjust",
             {{u"r"},
              {u"namestr", true},
              {u"local_name", true},
              {u"origin_color_index", true},
              {u"border_color_index", true}},
             [](T&, CallFrame& f) {
               f.result() = riuCuAdjust(iterator_of(f.arg(0)), text_or(f, 1, u""), bool_or(f, 2, false),
                                        f.given(3) ? f.arg(3) : Variant::missing(),
                                        f.given(4) ? f.arg(4) : Variant::missing());
             });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::tables
