// Each subsystem's contribution to the class table.
#pragma once

#include <vector>

#include "server/class_registry.h"

namespace lorvane::server {

// Each function appends its entries and leaves those already in the table. class_table() calls
// them while it is being built, so none may look up a class before it returns.
void register_frame_classes(std::vector<ClassEntry>& table);
// Also sets the companion's instance factory, besides adding entries.
void register_companion_classes(std::vector<ClassEntry>& table);
void register_report_classes(std::vector<ClassEntry>& table);
void register_range_classes(std::vector<ClassEntry>& table);
void register_table_classes(std::vector<ClassEntry>& table);
void register_frames_classes(std::vector<ClassEntry>& table);
void register_names_classes(std::vector<ClassEntry>& table);
void register_hoststate_classes(std::vector<ClassEntry>& table);
void register_companion_out_classes(std::vector<ClassEntry>& table);

}  // namespace lorvane::server
