#include "libreoffice_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "crosstab/crosstab_error.h"
#include "crosstab/report_loader.h"
#include "crosstab/workbook_io.h"
#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "runtime/convert.h"
#include "server/host_wiring.h"

#if LORVANE_HAVE_LIVEHOST
#include "livehost/connection.h"
#endif

namespace lorvane::cli {

using namespace lorvane::crosstab;

#if LORVANE_HAVE_LIVEHOST

namespace {

// An office for the user, not for this run: it keeps running (with the user's own profile) after the
// command ends, so that the document stays open. Headless where there is no display.
void start_user_office(const std::string& connection) {
  if (!livehost::office_installed()) raise_work("--libreoffice: LibreOffice is not installed");
  const std::string soffice = livehost::office_program_folder() + "/soffice";
  const std::string accept = "--accept=" + connection + ";urp;StarOffice.ComponentContext";
  const bool headless = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
  const pid_t pid = ::fork();
  if (pid < 0) raise_work("--libreoffice: cannot start LibreOffice");
  if (pid == 0) {
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
    if (headless)
      ::execl(soffice.c_str(), soffice.c_str(), "--headless", "--invisible", "--norestore", "--nologo",
              accept.c_str(), static_cast<char*>(nullptr));
    else
      ::execl(soffice.c_str(), soffice.c_str(), "--norestore", "--nologo", accept.c_str(),
              static_cast<char*>(nullptr));
    ::_exit(127);
  }
}

ObjectRef connect_or_start(const std::string& connection, bool& started) {
  // Without a display the office is headless, where a document can only be made hidden.
  const bool headless = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
  try {
    return livehost::connect(connection, headless);
  } catch (const AutomationError&) {
  }
  start_user_office(connection);
  started = true;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (true) {
    try {
      return livehost::connect(connection, headless);
    } catch (const AutomationError& e) {
      if (std::chrono::steady_clock::now() > end) raise_work("--libreoffice: " + utf8(e.description()));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
}

}  // namespace

OfficeResult run_crosstab_in_office(RowSource& source, const CrosstabOptions& options,
                                    const std::string& output, const ProgressFn& progress) {
  OfficeResult out;
  const std::string connection = livehost::default_connection();
  ObjectRef app = connect_or_start(connection, out.started);
  server::use_host_application(app);
  Ref<report::md_report> report = load_report(source, options, progress, &out.table.rows);
  out.table.sheet_columns = report->VisColCount();
  out.table.sheet_rows = report->VisRowCount();
  if (progress) progress(ProgressEvent{Phase::Rendering, out.table.rows, 0, 0, false});
  Variant book = render_workbook(*report, options);
  if (progress) progress(ProgressEvent{Phase::Rendering, out.table.rows, 0, 0, true});
  out.document = utf8(runtime::to_text(get(book, u"Name")));
  if (!output.empty()) {
    if (progress) progress(ProgressEvent{Phase::Saving, out.table.rows, 0, 0, false});
    save_workbook_atomically(book, output);
    if (progress) progress(ProgressEvent{Phase::Saving, out.table.rows, 0, 0, true});
  }
  server::use_host_application(nullptr);
  return out;
}

#else

OfficeResult run_crosstab_in_office(RowSource&, const CrosstabOptions&, const std::string&,
                                    const ProgressFn&) {
  raise_work(
      "--libreoffice: this build has no live host (build it with the LibreOffice SDK, libreoffice-dev)");
}

#endif

}  // namespace lorvane::cli
