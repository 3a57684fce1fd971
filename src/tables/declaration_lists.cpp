/*
 * Routes late-bound member calls on the two declaration lists to C++ code, through one dispatch
 * table per class that is built on the first call and then shared by every instance.
 */
#include "tables/riu_column.h"
#include "tables/riu_key.h"

namespace lorvane::tables {

void riuColumn::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  // C++ initialises a function-local static once, even when several threads arrive together.
  static const DispatchTable<riuColumn> table = [] {
    DispatchTable<riuColumn> t;
    add_list_members(t, {u"xName", u"xFormat", u"xTitle"}, {u"newName", u"newFormat", u"newTitle"});
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

void riuKey::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  static const DispatchTable<riuKey> table = [] {
    DispatchTable<riuKey> t;
    add_list_members(t, {u"xColumn", u"xValue"}, {u"newColumn", u"newValue"});
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::tables
