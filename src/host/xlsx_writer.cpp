/*
 * Raises a host error that names the path and writes nothing.
 */
#include "host/xlsx_writer.h"

#include "host/host_error.h"

namespace lorvane::host {

void save_xlsx(WorkbookModel& book, StringView path) {
  (void)book;
  raise_host_error(u"Cannot access '" + String(path) + u"'.");
}

}  // namespace lorvane::host
