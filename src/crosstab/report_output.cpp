#include "crosstab/report_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "crosstab/crosstab_error.h"
#include "crosstab/file_names.h"
#include "crosstab/workbook_io.h"
#include "platform/temporary_name.h"

namespace lorvane::crosstab {

bool output_kind_of(const std::string& path, OutputKind& kind) {
  if (path == "-")
    kind = OutputKind::Terminal;
  else if (has_extension(path, ".xlsx"))
    kind = OutputKind::Xlsx;
  else if (has_extension(path, ".csv"))
    kind = OutputKind::Csv;
  else if (has_extension(path, ".md") || has_extension(path, ".markdown"))
    kind = OutputKind::Markdown;
  else if (has_extension(path, ".html") || has_extension(path, ".htm"))
    kind = OutputKind::Html;
  else
    return false;
  return true;
}

void write_text_atomically(const std::string& path, const std::string& text) {
  std::error_code ec;
  const std::string target = std::filesystem::absolute(path, ec).string();
  const std::string temp = platform::temporary_path_beside(target, ".tmp");
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  auto fail = [&](int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    if (err == ENOSPC)
      raise_work(std::string(std::strerror(ENOSPC)) + ": " + path + ": cannot write it in " +
                 folder_of(path));
    raise_work(path + ": cannot write: " + std::strerror(err));
  };
  if (fd < 0) fail(errno);
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? errno : EIO);
    done += size_t(n);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    raise_work(path + ": cannot write: " + std::strerror(err));
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    raise_work(path + ": cannot replace the file: " + std::strerror(err));
  }
}

}  // namespace lorvane::crosstab
