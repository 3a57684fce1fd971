#include "crosstab/gzip_file.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace lorvane::crosstab {

namespace {

struct GzipStream {
  gzFile file = nullptr;
  std::string path, error;
};

// The state of each open stream, for gzip_error (a FILE of fopencookie does not give its cookie back).
std::mutex g_mu;
std::unordered_map<std::FILE*, GzipStream*> g_streams;

ssize_t read_gzip(void* cookie, char* buf, size_t size) {
  auto* s = static_cast<GzipStream*>(cookie);
  const int n = gzread(s->file, buf, unsigned(std::min<size_t>(size, INT_MAX)));
  int code = Z_OK;
  const char* why = gzerror(s->file, &code);
  // A truncated file ends its data early with Z_BUF_ERROR ("unexpected end of file"), not with -1.
  if (n > 0 || (n == 0 && (code == Z_OK || code == Z_STREAM_END))) return n;
  std::string text = code == Z_ERRNO ? std::strerror(errno) : why ? why : "the compressed data is damaged";
  // zlib names the file itself; the message names it already.
  if (text.rfind(s->path + ": ", 0) == 0) text.erase(0, s->path.size() + 2);
  if (const size_t end = text.find(">: "); text.rfind("<fd:", 0) == 0 && end != std::string::npos)
    text.erase(0, end + 3);
  s->error = text;
  errno = EIO;
  return -1;
}

int close_gzip(void* cookie) {
  auto* s = static_cast<GzipStream*>(cookie);
  {
    std::lock_guard<std::mutex> lock(g_mu);
    for (auto it = g_streams.begin(); it != g_streams.end(); ++it)
      if (it->second == s) {
        g_streams.erase(it);
        break;
      }
  }
  const int rc = gzclose(s->file);
  delete s;
  return rc == Z_OK ? 0 : -1;
}

}  // namespace

namespace {
std::FILE* wrap(gzFile file, const std::string& path);
}  // namespace

bool is_gzip_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char head[2] = {};
  const size_t n = std::fread(head, 1, 2, f);
  std::fclose(f);
  return n == 2 && head[0] == 0x1F && head[1] == 0x8B;
}

std::FILE* open_gzip(const std::string& path) {
  return wrap(gzopen(path.c_str(), "rb"), path);
}

std::FILE* open_gzip_stream(int fd, const std::string& name) {
  const int own = ::dup(fd);
  if (own < 0) return nullptr;
  gzFile file = gzdopen(own, "rb");
  if (!file) ::close(own);
  return wrap(file, name);
}

namespace {

std::FILE* wrap(gzFile file, const std::string& path) {
  if (!file) return nullptr;
  gzbuffer(file, 1 << 17);
  auto* s = new GzipStream{file, path, {}};
  cookie_io_functions_t io{};
  io.read = read_gzip;
  io.close = close_gzip;
  std::FILE* stream = fopencookie(s, "rb", io);
  if (!stream) {
    gzclose(file);
    delete s;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_mu);
  g_streams[stream] = s;
  return stream;
}

}  // namespace

std::string gzip_error(std::FILE* stream) {
  std::lock_guard<std::mutex> lock(g_mu);
  auto it = g_streams.find(stream);
  return it == g_streams.end() ? std::string() : it->second->error;
}

}  // namespace lorvane::crosstab
