/*
 * Expands the class id list into a table on first use, finds the class behind an id, and converts
 * between plain and versioned ProgIDs. find_class_by_id goes by way of the ProgID, so a class
 * needs a row here and an entry in class_table() to be found.
 */
#include "server/class_ids.h"

#include "lorvane/class_ids.h"
#include "lorvane/dispatch.h"

namespace lorvane::server {

const std::vector<ClassId>& class_ids() {
  static const std::vector<ClassId> ids = [] {
    std::vector<ClassId> v;
#define LORVANE_ADD_CLASS_ID(prog, id) v.push_back(ClassId{utf16(prog), utf16(id)});
    LORVANE_CLASS_IDS(LORVANE_ADD_CLASS_ID)
#undef LORVANE_ADD_CLASS_ID
    return v;
  }();
  return ids;
}

const ClassEntry* find_class_by_id(StringView class_id) {
  String key = DispatchBinder::fold(class_id);
  for (const ClassId& c : class_ids()) {
    if (DispatchBinder::fold(c.class_id) == key) return find_class(c.prog_id);
  }
  return nullptr;
}

String version_independent_prog_id(StringView prog_id) {
  constexpr StringView kSuffix = u"" LORVANE_PROGID_VERSION_SUFFIX;
  // A text that is nothing but the suffix stays whole, as the size test wants something before it.
  if (prog_id.size() > kSuffix.size() && prog_id.substr(prog_id.size() - kSuffix.size()) == kSuffix)
    return String(prog_id.substr(0, prog_id.size() - kSuffix.size()));
  return String(prog_id);
}

String versioned_prog_id(StringView prog_id) {
  return String(prog_id) + u"" LORVANE_PROGID_VERSION_SUFFIX;
}

String class_name_of(StringView prog_id) {
  size_t dot = prog_id.find(u'.');
  // Cuts at the first dot, so "a.b.1" gives "b.1".
  return String(dot == StringView::npos ? prog_id : prog_id.substr(dot + 1));
}

}  // namespace lorvane::server
