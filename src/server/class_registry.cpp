/*
 * Builds the class table once, on first use, from each subsystem's contribution and searches it by
 * folded ProgID.
 */
#include "server/class_registry.h"

#include "lorvane/dispatch.h"
#include "server/registrations.h"

namespace lorvane::server {

const std::vector<ClassEntry>& class_table() {
  // The static is still being initialised while these functions run, so none of them may call
  // class_table() or find_class().
  static const std::vector<ClassEntry> table = [] {
    std::vector<ClassEntry> t;
    register_frame_classes(t);
    register_companion_classes(t);
    register_report_classes(t);
    register_range_classes(t);
    register_table_classes(t);
    register_frames_classes(t);
    register_names_classes(t);
    register_hoststate_classes(t);
    register_companion_out_classes(t);
    return t;
  }();
  return table;
}

const ClassEntry* find_class(StringView prog_id) {
  String key = DispatchBinder::fold(prog_id);
  for (const auto& e : class_table()) {
    // The table does not change once built, so the address stays valid.
    if (DispatchBinder::fold(e.prog_id) == key) return &e;
  }
  return nullptr;
}

}  // namespace lorvane::server
