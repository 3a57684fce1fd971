/*
 * Gives each member name one process-wide number, so that C callers can invoke by id. member_id_of
 * enters new names in a shared table under a mutex; invoke_by_id turns a number back into its name
 * and calls the object with that.
 */
#include "capi/member_ids.h"

#include <deque>
#include <mutex>
#include <unordered_map>

#include "lorvane/dispatch.h"

namespace lorvane::capi {

namespace {

struct NameTable {
  std::mutex lock;
  std::unordered_map<String, int32_t> ids;  // by folded name
  std::deque<String> names;                 // id - 1 -> name as first spelled
};

NameTable& table() {
  static NameTable t;
  return t;
}

}  // namespace

int32_t member_id_of(StringView name) {
  String key = DispatchBinder::fold(name);
  NameTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  // Ids run from 1 without gaps: the first name gets 1 and sits at names[0]. A known name keeps
  // its id and first spelling.
  auto [it, added] = t.ids.try_emplace(std::move(key), int32_t(t.names.size() + 1));
  if (added) t.names.emplace_back(name);
  return it->second;
}

void invoke_by_id(Object& object, int32_t id, InvokeKind kind, Arguments& args, Variant& result) {
  String name;
  {
    NameTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (id < 1 || size_t(id) > t.names.size()) raise_member_not_found();
    // Copied out so that the lock is gone before the call: the member may itself ask for an id,
    // and the mutex is not recursive.
    name = t.names[size_t(id) - 1];
  }
  object.invoke(name, kind, args, result);
}

}  // namespace lorvane::capi
