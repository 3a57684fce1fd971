// Arbitrary bytes opened as a workbook file: either a workbook comes back or the reader's own error, with
// small caps so that a hostile archive is cut short quickly.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/host_objects.h"
#include "host/sheet_engine.h"
#include "host/xlsx/xlsx_read_error.h"
#include "host/xlsx/xlsx_reader.h"

using namespace lorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Ref<host::Application> app = host::new_application();
  host::xlsx::ReadLimits limits;
  limits.part_bytes = 4 << 20;
  limits.total_bytes = 16 << 20;
  limits.cells = 100000;
  try {
    auto book =
        host::xlsx::read_xlsx(*app->model(), std::string(reinterpret_cast<const char*>(data), size), limits);
    // What was read can be used: every formula computes.
    host::calculate(*book);
  } catch (const host::xlsx::ReadError&) {
  }
  return 0;
}
