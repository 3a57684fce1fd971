#include "companion/korvo_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "companion/korvo_error.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"

namespace lorvane::companion {

namespace {

// Line files larger than this are refused before anything is read into memory.
constexpr uint64_t kMaxFileSize = uint64_t{1} << 33;

[[noreturn]] void file_error(StringView member, const std::string& path, StringView what, int err) {
  String text = String(what) + u" \"" + utf16(path) + u"\"";
  if (err) text += u": " + utf16(std::strerror(err));
  raise_korvo(KorvoErrc::FileError, KorvoLine::kClassName, member, text);
}

}  // namespace

KorvoLine::KorvoLine() : write_ids_(std::make_shared<WriteIdentity>()), read_ids_(fresh_reader()) {}

std::shared_ptr<ReadIdentity> KorvoLine::fresh_reader() const {
  // Loaded bodies were read once within their element budget when they were checked, and items put
  // here afterwards are this process's own, so reading needs no budget of its own.
  return std::make_shared<ReadIdentity>();
}

Ref<KorvoLine> KorvoLine::nested_writer(std::shared_ptr<WriteIdentity> ids) {
  auto line = make_object<KorvoLine>();
  line->write_ids_ = std::move(ids);
  line->nested_ = true;
  return line;
}

Ref<KorvoLine> KorvoLine::nested_reader(std::vector<uint8_t> body, uint64_t count,
                                        std::shared_ptr<ReadIdentity> ids) {
  auto line = make_object<KorvoLine>();
  line->body_ = std::move(body);
  line->count_ = count;
  line->read_ids_ = std::move(ids);
  line->nested_ = true;
  return line;
}

void KorvoLine::ikline_put(const Variant& item) {
  if (count_ >= static_cast<uint64_t>(INT32_MAX)) {
    raise_korvo(KorvoErrc::NotStorable, kClassName, u"ikline_put", u"the line cannot hold more items");
  }
  const size_t size = body_.size();
  const size_t held = write_ids_->held.size();
  const uint32_t next_id = write_ids_->next_id;
  try {
    LineEncoder(body_, write_ids_).value(item);
  } catch (...) {
    // Nothing of a failed item stays behind.
    body_.resize(size);
    for (size_t i = held; i < write_ids_->held.size(); ++i) write_ids_->ids.erase(write_ids_->held[i].get());
    write_ids_->held.resize(held);
    write_ids_->next_id = next_id;
    throw;
  }
  ++count_;
}

Variant KorvoLine::ikline_get() {
  if (read_index_ >= count_) {
    raise_korvo(KorvoErrc::LineEnd, kClassName, u"ikline_get",
                u"all " + decimal_text(static_cast<int64_t>(count_)) + u" items have been read");
  }
  const int64_t budget = read_ids_->element_budget;
  const size_t defined = read_ids_->journal.size();
  LineDecoder decoder(body_.data() + read_pos_, body_.size() - read_pos_, read_ids_, false);
  Variant v;
  try {
    v = decoder.value();
  } catch (...) {
    // A failed read leaves nothing behind, so it can be retried or the line rewound.
    read_ids_->roll_back(defined);
    read_ids_->element_budget = budget;
    throw;
  }
  read_pos_ = body_.size() - decoder.remaining();
  ++read_index_;
  return v;
}

void KorvoLine::line_rewind() {
  read_pos_ = 0;
  read_index_ = 0;
  if (!nested_) read_ids_ = fresh_reader();
}

void KorvoLine::line_clear() {
  body_.clear();
  count_ = 0;
  write_ids_ = std::make_shared<WriteIdentity>();
  nested_ = false;
  line_rewind();
}

std::vector<uint8_t> KorvoLine::bytes() const {
  return frame_line(body_, count_);
}

Variant KorvoLine::line_bytes() const {
  std::vector<uint8_t> b = bytes();
  if (b.size() > static_cast<size_t>(INT32_MAX)) {
    raise_korvo(KorvoErrc::NotStorable, kClassName, u"line_bytes", u"the line is too large for a byte array");
  }
  Array a = Array::vector(VarType::Byte, 0, static_cast<int32_t>(b.size()) - 1);
  Variant* d = b.empty() ? nullptr : a.mutable_data();
  for (size_t i = 0; i < b.size(); ++i) d[i] = Variant(b[i]);
  return Variant(std::move(a));
}

void KorvoLine::replace(UnframedLine line) {
  body_ = std::move(line.body);
  count_ = line.item_count;
  write_ids_ = std::make_shared<WriteIdentity>();
  // Items appended after loading must not reuse the ids of the loaded ones.
  write_ids_->next_id = line.max_id + 1;
  nested_ = false;
  line_rewind();
}

void KorvoLine::from_bytes(const uint8_t* data, size_t size) {
  replace(unframe_line(data, size));
}

void KorvoLine::line_from_bytes(const Variant& bytes) {
  if (!bytes.is_array() || bytes.array().element_type() != VarType::Byte || bytes.array().dims() != 1) {
    raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"line_from_bytes",
                u"the argument must be a Byte() array");
  }
  const Array& a = bytes.array();
  std::vector<uint8_t> b(a.size());
  for (size_t i = 0; i < b.size(); ++i) b[i] = a.linear(i).byte();
  from_bytes(b.data(), b.size());
}

namespace {

// Reads exactly `size` bytes; false at an early end of the file (errno 0) or on an error (errno set).
bool read_exactly(int fd, uint8_t* into, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, into + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = 0;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// A file the application would not overwrite: none of its write permissions is set, or this process may
// not write it. The bits are looked at first, since permissions do not stop a privileged process.
bool is_read_only(const std::string& path, const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

}  // namespace

void KorvoLine::line_save(StringView path) const {
  const std::string target = utf8(path);
  if (target.empty()) file_error(u"line_save", target, u"no file name given for", 0);
  // A NUL would end the name the file system sees: another file would be written.
  if (target.find('\0') != std::string::npos) file_error(u"line_save", target, u"a NUL character in the file name", 0);
  // The save replaces the file by a rename, which its permissions would not stop.
  struct stat existing;
  const bool exists = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  if (exists && is_read_only(target, existing))
    file_error(u"line_save", target, u"cannot write the read-only file", 0);
  const std::vector<uint8_t> data = bytes();
  std::string temp = target + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) file_error(u"line_save", target, u"cannot create a temporary file for", errno);
  size_t done = 0;
  int err = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (!err && ::fsync(fd) != 0) err = errno;
  // mkstemp makes the file private; a replaced file keeps its permissions, a new one gets the usual ones.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, exists ? (existing.st_mode & 07777) : (0666 & ~mask));
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temp.c_str());
    file_error(u"line_save", target, u"cannot write", err);
  }
  // Make the rename itself durable; a directory that cannot be synced does not undo the save.
  std::string dir =
      target.substr(0, target.find_last_of('/') == std::string::npos ? 0 : target.find_last_of('/'));
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

void KorvoLine::line_load(StringView path) {
  const std::string source = utf8(path);
  if (source.find('\0') != std::string::npos) file_error(u"line_load", source, u"a NUL character in the file name", 0);
  // The kind of file first: opening a FIFO for reading would wait for a writer.
  struct stat st;
  if (::stat(source.c_str(), &st) != 0) file_error(u"line_load", source, u"cannot open", errno);
  if (!S_ISREG(st.st_mode)) file_error(u"line_load", source, u"not a regular file:", 0);
  int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) file_error(u"line_load", source, u"cannot open", errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // What was opened may have been swapped for something else since it was looked at.
  if (::fstat(fd, &st) != 0) file_error(u"line_load", source, u"cannot read", errno);
  if (!S_ISREG(st.st_mode)) file_error(u"line_load", source, u"not a regular file:", 0);
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size > kMaxFileSize) file_error(u"line_load", source, u"the file is too large to be a line:", 0);
  // The header decides whether the body is worth reading.
  uint8_t header[kLineHeaderSize];
  const size_t head = static_cast<size_t>(std::min<uint64_t>(size, kLineHeaderSize));
  if (!read_exactly(fd, header, head)) file_error(u"line_load", source, u"cannot read", errno);
  check_line_header(header, head, size);
  std::vector<uint8_t> data(static_cast<size_t>(size));
  std::memcpy(data.data(), header, head);
  if (!read_exactly(fd, data.data() + head, data.size() - head))
    file_error(u"line_load", source, u"cannot read", errno);
  from_bytes(data.data(), data.size());
}

void KorvoLine::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  static const DispatchTable<KorvoLine> table = [] {
    DispatchTable<KorvoLine> t;
    t.method(u"ikline_put", {{u"item"}}, [](KorvoLine& self, CallFrame& f) { self.ikline_put(f.arg(0)); });
    t.method(u"ikline_get", {{u"item", true}}, [](KorvoLine& self, CallFrame& f) {
      Variant v = self.ikline_get();
      f.arg(0) = v;
      f.result() = std::move(v);
    });
    t.get(u"line_count", [](KorvoLine& self, CallFrame& f) { f.result() = self.line_count(); });
    t.get(u"line_position", [](KorvoLine& self, CallFrame& f) { f.result() = self.line_position(); });
    t.get(u"line_eof", [](KorvoLine& self, CallFrame& f) { f.result() = self.line_eof(); });
    t.method(u"line_rewind", {}, [](KorvoLine& self, CallFrame&) { self.line_rewind(); });
    t.method(u"line_clear", {}, [](KorvoLine& self, CallFrame&) { self.line_clear(); });
    t.method(u"line_save", {{u"path"}}, [](KorvoLine& self, CallFrame& f) {
      if (!f.arg(0).is_string()) {
        raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"line_save", u"the path must be a text");
      }
      self.line_save(f.arg(0).string());
    });
    t.method(u"line_load", {{u"path"}}, [](KorvoLine& self, CallFrame& f) {
      if (!f.arg(0).is_string()) {
        raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"line_load", u"the path must be a text");
      }
      self.line_load(f.arg(0).string());
    });
    t.get(u"line_bytes", [](KorvoLine& self, CallFrame& f) { f.result() = self.line_bytes(); });
    t.method(u"line_from_bytes", {{u"bytes"}},
             [](KorvoLine& self, CallFrame& f) { self.line_from_bytes(f.arg(0)); });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::companion
