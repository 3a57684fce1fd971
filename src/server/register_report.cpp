/*
 * Adds md_report to the class table as a Creatable class, so that create_object makes a new report
 * each time.
 */
#include "report/md_report.h"
#include "server/registrations.h"

namespace lorvane::server {

void register_report_classes(std::vector<ClassEntry>& table) {
  table.push_back(ClassEntry{u"lorvane_1_1.md_report", ClassKind::Creatable,
                             [] { return ObjectRef(make_object<report::md_report>()); }});
}

}  // namespace lorvane::server
