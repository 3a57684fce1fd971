#include "host/workbook_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "host/host_error.h"
#include "host/xlsx/read_budget.h"
#include "host/xlsx/xlsx_read_error.h"
#include "host/xlsx/xlsx_reader.h"
#include "host/xlsx/xlsx_writer.h"
#include "runtime/convert.h"

namespace lorvane::host {

namespace {

namespace fs = std::filesystem;

// Must join path and name with the same slash that take_file_name splits at, since the result is
// compared with canonical paths.
String full_name(const WorkbookModel& b) {
  return b.path.empty() ? b.name : b.path + u"/" + b.name;
}

// The file as one spelling, so the same file opened twice is recognised.
String canonical(StringView path) {
  std::error_code ec;
  // The error_code overloads report failure without throwing; if no absolute path can be made, the
  // text is used as given.
  fs::path p = fs::absolute(fs::path(utf8(path)), ec);
  if (ec) return String(path);
  // The weak form also accepts a file that does not exist yet, as a new save target may not. If it
  // fails, the path is only tidied by its text, without following links.
  fs::path c = fs::weakly_canonical(p, ec);
  return utf16((ec ? p.lexically_normal() : c).string());
}

[[noreturn]] void not_found(StringView path) {
  raise_host_error(u"Sorry, we couldn't find " + String(path) +
                   u". Is it possible it was moved, renamed or deleted?");
}

[[noreturn]] void not_valid(StringView name) {
  raise_host_error(u"Excel cannot open the file '" + String(name) +
                   u"' because the file format or file extension is not valid. Verify that the file has not "
                   u"been corrupted and that the file extension matches the format of the file.");
}

FileStamp stamp_of(const struct stat& st) {
  FileStamp f;
  f.known = true;
  f.device = uint64_t(st.st_dev);
  f.inode = uint64_t(st.st_ino);
  f.size = uint64_t(st.st_size);
  f.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return f;
}

// The file's stamp now; one not known when the file is gone.
FileStamp stamp_of(const String& full) {
  struct stat st;
  if (::stat(utf8(full).c_str(), &st) != 0) return FileStamp{};
  return stamp_of(st);
}

// The memory budget of an opening: the default, or the megabytes the environment variable gives (a value
// that is no whole positive number leaves the default).
uint64_t open_memory_budget() {
  const char* text = std::getenv(xlsx::kOpenMemoryVariable);
  if (!text) return xlsx::kDefaultOpenMemory;
  const std::string_view t(text);
  uint64_t mb = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), mb);
  if (ec != std::errc() || end != t.data() + t.size() || mb == 0 || mb > (uint64_t(1) << 40))
    return xlsx::kDefaultOpenMemory;
  return mb << 20;
}

void take_file_name(WorkbookModel& book, const String& full) {
  size_t slash = full.find_last_of(u'/');
  book.name = slash == String::npos ? full : full.substr(slash + 1);
  book.path = slash == String::npos ? String() : full.substr(0, slash);
}

// What Save over the workbook's own file would lose: what the file held that the host cannot represent,
// and what the workbook holds now that the writer cannot keep (a sheet protection whose password is
// known only by a hash the writer cannot write; an Unprotect or a new Protect removes it).
std::vector<std::string> what_save_would_lose(const WorkbookModel& book) {
  std::vector<std::string> out = book.lost_on_save;
  for (const auto& s : book.sheets) {
    const ProtectionModel& p = s->protection;
    // Only a protection that is on, has no known password text and carries a non-legacy verifier
    // counts as a loss.
    if (p.on && p.password.empty() && p.verifier.present && !p.verifier.legacy)
      out.push_back("the password of the sheet protection on sheet '" + utf8(s->name) + "'");
  }
  return out;
}

}  // namespace

ObjectRef open_workbook(const AppPtr& app, const Variant& filename, const Variant& read_only) {
  if (filename.is_missing()) raise_host_error();
  const String given = text_arg(filename);
  // A NUL would end the name the file system sees: another file would be opened.
  if (given.empty() || given.find(u'\0') != String::npos) not_found(given);
  const String full = canonical(given);
  for (size_t i = 0; i < app->workbooks.size(); ++i) {
    auto& b = app->workbooks[i];
    if (!b->path.empty() && full_name(*b) == full) {
      app->active_workbook = i;
      return workbook_object(app, b);
    }
  }
  const std::string native = utf8(full);
  std::error_code ec;
  auto status = fs::status(native, ec);
  if (ec || !fs::exists(status)) not_found(given);
  size_t slash = full.find_last_of(u'/');
  const String name = slash == String::npos ? full : full.substr(slash + 1);
  if (!fs::is_regular_file(status)) not_valid(name);
  for (auto& b : app->workbooks)
    if (runtime::equal_ci(b->name, name))
      raise_host_error(u"A document with the name '" + name +
                       u"' is already open. You cannot open two documents with the same name, even if the "
                       u"documents are in different folders. To open the second document, either close the "
                       u"document that's currently open, or rename one of the documents.");
  // Read through one descriptor, whose stamp is the one the bytes came from.
  std::string bytes;
  FileStamp stamp;
  {
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) not_found(given);
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) not_valid(name);
    if (uint64_t(st.st_size) > (uint64_t(2) << 30)) not_valid(name);
    stamp = stamp_of(st);
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) not_valid(name);
      got += size_t(n);
    }
  }
  std::shared_ptr<WorkbookModel> book;
  try {
    xlsx::ReadLimits limits;
    limits.memory = open_memory_budget();
    book = xlsx::read_xlsx(*app, std::move(bytes), limits);
  } catch (const xlsx::BudgetError& e) {
    raise_host_error(u"Excel cannot open the file '" + name + u"': its " + utf16(e.cause()) +
                     u" need more memory than the " + utf16(std::to_string(e.budget() >> 20)) +
                     u" MB an opening may take. Set " + utf16(xlsx::kOpenMemoryVariable) +
                     u" to a larger number of megabytes to open it.");
  } catch (const xlsx::ReadError&) {
    not_valid(name);
  }
  take_file_name(*book, full);
  book->file_stamp = stamp;
  book->read_only = opt_bool(read_only, false);
  app->workbooks.push_back(book);
  app->active_workbook = app->workbooks.size() - 1;
  return workbook_object(app, book);
}

namespace {

// Save over the workbook's own file; `check_stamp`: refuse when another program changed the file since it
// was opened or last saved (SaveAs over it replaces it as asked).
void save_own_file(WorkbookModel& book, bool check_stamp) {
  if (book.read_only) raise_host_error(u"Cannot save as that name. Document was opened as read-only.");
  const std::vector<std::string> lost = what_save_would_lose(book);
  if (!lost.empty()) {
    String what;
    for (const auto& l : lost) what += (what.empty() ? u"" : u"; ") + utf16(l);
    raise_host_error(u"Saving '" + book.name +
                     u"' over the file it was opened from would lose what this host "
                     u"cannot keep: " +
                     what + u". Save it under another name with SaveAs.");
  }
  const String full = full_name(book);
  if (check_stamp && book.file_stamp.known && stamp_of(full) != book.file_stamp)
    raise_host_error(u"The file '" + full +
                     u"' was changed by another program since it was opened or last saved: Save would "
                     u"replace those changes. Save the workbook with SaveAs (under another name, or over "
                     u"the file to replace it).");
  save_xlsx(book, full);
  book.file_stamp = stamp_of(full);
  book.saved = true;
}

}  // namespace

void save_workbook(WorkbookModel& book) {
  if (book.path.empty()) {
    save_workbook_as(book, book.name.find(u'.') == String::npos ? book.name + u".xlsx" : book.name);
    return;
  }
  save_own_file(book, true);
}

void save_workbook_as(WorkbookModel& book, StringView path) {
  // A name with a NUL goes to the writer as given, which refuses it: the file system would see it cut short
  // (canonical could even find the workbook's own file in it).
  const String full = path.find(u'\0') == StringView::npos ? canonical(path) : String(path);
  if (!book.path.empty() && full == full_name(book)) {
    save_own_file(book, false);
    return;
  }
  save_xlsx(book, full);
  // The workbook takes the file's name, as the application renames it on saving; it now belongs to the
  // new file, which holds nothing more than the host keeps.
  take_file_name(book, full);
  book.file_stamp = stamp_of(full);
  book.lost_on_save.clear();
  book.read_only = false;
  book.saved = true;
}

}  // namespace lorvane::host
