#include "crosstab/workbook_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "crosstab/crosstab_error.h"
#include "crosstab/file_names.h"
#include "crosstab/report_output.h"
#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "lorvane/factory.h"
#include "platform/temporary_name.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::crosstab {

namespace fs = std::filesystem;

namespace {

bool has_workbook_extension(const std::string& s) {
  return has_extension(s, ".xlsx") || has_extension(s, ".xlsm");
}

Variant application() {
  return Variant(host_application().get());
}

}  // namespace

std::string message_of(const std::exception& e) {
  if (auto* a = dynamic_cast<const AutomationError*>(&e)) return utf8(a->description());
  return e.what();
}

WorkbookPath WorkbookPath::parse(const std::string& text) {
  std::error_code ec;
  // An existing file wins over splitting, so a file whose own name holds a colon is taken whole.
  if (fs::exists(text, ec)) return {text, ""};
  // The last colon after a workbook extension separates the sheet name.
  for (size_t pos = text.rfind(':'); pos != std::string::npos && pos > 0; pos = text.rfind(':', pos - 1)) {
    // In "book.xlsx:Q1:2024" the last colon leaves "book.xlsx:Q1", which has no workbook
    // extension; the next one leaves "book.xlsx" and the sheet "Q1:2024".
    std::string file = text.substr(0, pos);
    if (has_workbook_extension(file)) return {file, text.substr(pos + 1)};
    if (pos == 0) break;
  }
  return {text, ""};
}

bool is_workbook_path(const std::string& text) {
  return has_workbook_extension(WorkbookPath::parse(text).file);
}

Variant open_workbook(const std::string& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) raise_input(file + ": no such file");
  if (fs::is_directory(file, ec)) raise_input(file + ": is a folder, not a workbook");
  if (!has_workbook_extension(file)) raise_input(file + ": not a workbook (.xlsx or .xlsm)");
  {
    // A password-protected workbook is an encrypted compound file, as is the old .xls format.
    unsigned char head[8] = {};
    FILE* f = std::fopen(file.c_str(), "rb");
    const size_t n = f ? std::fread(head, 1, sizeof head, f) : 0;
    if (f) std::fclose(f);
    static const unsigned char kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (n == sizeof head && std::memcmp(head, kCompound, sizeof head) == 0)
      raise_input(file +
                  ": cannot open as a workbook: it is password-protected (encrypted) or in the old .xls "
                  "format; save it as an .xlsx workbook without a password");
  }
  const std::string absolute = fs::absolute(file, ec).string();
  Variant books = get(application(), u"Workbooks");
  try {
    return call(books, u"Open", {byval(Variant(utf16(absolute)))});
  } catch (const AutomationError& e) {
    if (e.number() == runtime::kMemberNotFound)
      raise_work(file + ": this build cannot read workbooks (the host has no Workbooks.Open yet)");
    raise_input(file + ": cannot open as a workbook: " + utf8(e.description()));
  }
}

Variant worksheet_of(const Variant& book, const std::string& sheet, const std::string& file) {
  Variant sheets = get(book, u"Worksheets");
  // No sheet name means the first sheet; the host counts from 1.
  if (sheet.empty()) return get(sheets, u"Item", {byval(Variant(int32_t{1}))});
  const int32_t count = runtime::to_long(get(sheets, u"Count"));
  std::string names;
  for (int32_t i = 1; i <= count; ++i) {
    Variant s = get(sheets, u"Item", {byval(Variant(i))});
    const std::string name = utf8(get(s, u"Name").string());
    // The match is exact, including case. Names passed over are collected for the message below.
    if (name == sheet) return s;
    names += (names.empty() ? "" : ", ") + quote_text(name);
  }
  raise_input(file + ": no sheet " + quote_text(sheet) + " (the sheets are " + names + ")");
}

// Swallows every error, so it can be called while another exception is being handled without
// replacing it.
void close_workbook(const Variant& book) noexcept {
  try {
    call(book, u"Close", {byval(Variant(false))});
  } catch (...) {
  }
}

Variant new_workbook() {
  return call(get(application(), u"Workbooks"), u"Add");
}

namespace {

// An existing `target` that a rename must not replace: a folder, a device, a pipe, a socket.
void refuse_non_file(const std::string& path, const fs::path& target) {
  std::error_code ec;
  const fs::file_status st = fs::status(target, ec);
  if (ec || st.type() == fs::file_type::not_found || st.type() == fs::file_type::regular) return;
  raise_input(path + (st.type() == fs::file_type::directory ? ": is a folder, not a workbook file"
                                                            : ": is not a regular file"));
}

}  // namespace

void check_output_path(const std::string& output, const std::string& input, bool report_outputs) {
  if (output.empty()) raise_input("-o: no output file given");
  OutputKind kind = OutputKind::Xlsx;
  if (report_outputs) {
    if (!output_kind_of(output, kind))
      raise_input(output +
                  ": the output's extension says what it is: .xlsx, .csv, .md or .html (or - for the "
                  "terminal)");
    if (kind == OutputKind::Terminal) return;
  } else if (!has_extension(output, ".xlsx")) {
    raise_input(output + ": the output is an .xlsx workbook; give it a name ending in .xlsx");
  }
  std::error_code ec;
  const fs::path target = fs::absolute(output, ec);
  refuse_non_file(output, target);
  const fs::path dir = target.parent_path();
  if (!fs::is_directory(dir, ec)) raise_work(output + ": the folder " + dir.string() + " does not exist");
  if (input.empty() || input == "-") return;
  const std::string in = is_workbook_path(input) ? WorkbookPath::parse(input).file : input;
  if (fs::exists(target, ec) && fs::equivalent(in, target, ec))
    raise_input(output + (report_outputs && kind != OutputKind::Xlsx
                              ? ": is the input file; write the table to another file"
                              : ": is the input file; write the workbook to another file"));
}

std::string partial_save_path(const std::string& path) {
  std::error_code ec;
  return platform::temporary_path_beside(fs::absolute(path, ec).string(), ".xlsx");
}

std::string folder_of(const std::string& path) {
  std::error_code ec;
  return fs::absolute(path, ec).parent_path().string();
}

std::string save_failure_message(const std::string& path, const std::string& temp, std::string cause) {
  // A full disk is the one cause a user can act on at once; the writer's report of it comes last in a
  // long text about the temporary file.
  const std::string full = std::strerror(ENOSPC);
  if (cause.find(full) != std::string::npos)
    return full + ": " + path + ": cannot save the workbook in " + folder_of(path);
  // The temporary file is this run's business: the message names the file the user asked for.
  for (size_t at = cause.find(temp); !temp.empty() && at != std::string::npos; at = cause.find(temp, at))
    cause.replace(at, temp.size(), path), at += path.size();
  return path + ": cannot save: " + cause;
}

void save_workbook_atomically(const Variant& book, const std::string& path) {
  std::error_code ec;
  const fs::path target = fs::absolute(path, ec);
  refuse_non_file(path, target);
  const fs::path dir = target.parent_path();
  if (!fs::is_directory(dir, ec)) raise_work(path + ": the folder " + dir.string() + " does not exist");
  const fs::path temp = partial_save_path(path);
  try {
    call(book, u"SaveAs", {byval(Variant(utf16(temp.string())))});
  } catch (const std::exception& e) {
    fs::remove(temp, ec);
    raise_work(save_failure_message(path, temp.string(), message_of(e)));
  }
  fs::rename(temp, target, ec);
  if (ec) {
    const std::string why = ec.message();
    fs::remove(temp, ec);
    raise_work(path + ": cannot replace the file: " + why);
  }
}

}  // namespace lorvane::crosstab
