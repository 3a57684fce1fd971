// The table of classes the library serves, by ProgID.
#pragma once

#include <functional>
#include <vector>

#include "lorvane/object.h"
#include "lorvane/string.h"

namespace lorvane::server {

enum class ClassKind {
  Creatable,  // created by the client (md_report, rm_utils, ...)
  Global,     // one instance per thread, reached without creating it (emm_utils, ...)
  Companion,  // the companion library's classes (korvo_1_1.<class>)
};

struct ClassEntry {
  String prog_id;  // "lorvane_1_1.md_report", "korvo_1_1.korvo_hash"
  ClassKind kind;
  std::function<ObjectRef()> create;
};

// Every class of the library and of the companion, as wired by the composition root.
const std::vector<ClassEntry>& class_table();

// Case-insensitive lookup by ProgID; nullptr when unknown.
const ClassEntry* find_class(StringView prog_id);

}  // namespace lorvane::server
