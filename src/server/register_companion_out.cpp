/*
 * Adds korvo_utils_excel to the class table as a Global class, so global_object serves it and
 * create_object refuses it.
 */
#include "companion_out/korvo_utils_excel.h"
#include "server/registrations.h"

namespace lorvane::server {

void register_companion_out_classes(std::vector<ClassEntry>& table) {
  table.push_back({u"lorvane_1_1.korvo_utils_excel", ClassKind::Global,
                   [] { return ObjectRef(make_object<companion_out::KorvoUtilsExcel>()); }});
}

}  // namespace lorvane::server
