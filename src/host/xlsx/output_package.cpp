#include "host/xlsx/output_package.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>
#include <unordered_set>

#include "platform/parallel_tasks.h"
#include "platform/usable_cores.h"

namespace lorvane::host::xlsx {

OutputPart& OutputPackage::put(std::string name, std::string bytes) {
  if (OutputPart* p = find(name)) {
    p->bytes = std::move(bytes);
    p->body.reset();
    p->body_after.clear();
    return *p;
  }
  return parts_.emplace_back(OutputPart{std::move(name), std::move(bytes), nullptr, {}});
}

OutputPart* OutputPackage::find(std::string_view name) {
  auto it = std::find_if(parts_.begin(), parts_.end(), [&](const OutputPart& p) { return p.name == name; });
  return it == parts_.end() ? nullptr : &*it;
}

const OutputPart* OutputPackage::find(std::string_view name) const {
  return const_cast<OutputPackage*>(this)->find(name);
}

bool OutputPackage::remove(std::string_view name) {
  auto it = std::find_if(parts_.begin(), parts_.end(), [&](const OutputPart& p) { return p.name == name; });
  if (it == parts_.end()) return false;
  parts_.erase(it);
  return true;
}

namespace {

std::string zip_cause(zip_error_t* e) {
  const char* s = zip_error_strerror(e);
  return s ? s : "unknown zip error";
}

}  // namespace

OutputPackage read_output_package(const std::string& file) {
  int err = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &err);
  if (!z) {
    zip_error_t e;
    zip_error_init_with_code(&e, err);
    const std::string cause = zip_cause(&e);
    zip_error_fini(&e);
    throw std::runtime_error("cannot open " + file + ": " + cause);
  }
  OutputPackage out;
  std::unordered_set<std::string> names;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        !(st.valid & ZIP_STAT_NAME)) {
      zip_discard(z);
      throw std::runtime_error("cannot read an entry of " + file);
    }
    std::string bytes(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
    const zip_int64_t got = f ? zip_fread(f, bytes.data(), bytes.size()) : -1;
    if (f) zip_fclose(f);
    if (got < 0 || zip_uint64_t(got) != st.size) {
      zip_discard(z);
      throw std::runtime_error(std::string("cannot read ") + st.name + " of " + file);
    }
    // Names are looked up only when the file repeats one: a package of many parts reads in linear time.
    if (names.insert(st.name).second)
      out.parts().push_back(OutputPart{st.name, std::move(bytes), nullptr, {}});
    else
      out.put(st.name, std::move(bytes));
  }
  zip_discard(z);
  return out;
}

namespace {

// One block of a part to deflate: a cut of its bytes, primed by the bytes before it.
struct Task {
  std::string_view data, primer;
  bool last;
  DeflatedBlock out;
};

class ZipFile {
 public:
  explicit ZipFile(const std::string& file) : file_(file) {
    f_ = std::fopen(file.c_str(), "wb");
    if (!f_) fail("cannot create");
    std::setvbuf(f_, nullptr, _IOFBF, size_t(64) << 10);
  }
  ~ZipFile() {
    if (f_) std::fclose(f_);
  }

  void add(const std::string& name, const std::vector<const DeflatedBlock*>& data) {
    uLong crc = 0;
    Entry e{name, 0, 0, 0, offset_};
    for (const DeflatedBlock* d : data) {
      crc = crc32_combine(crc, d->crc, z_off_t(d->size));
      e.size += d->size;
      e.csize += d->bytes.size();
    }
    e.crc = uint32_t(crc);
    const bool big = e.size >= 0xFFFFFFFFu || e.csize >= 0xFFFFFFFFu;
    std::string h;
    u32(h, 0x04034b50);
    u16(h, big ? 45 : 20);
    u16(h, 0x0800);  // names in UTF-8
    u16(h, 8);
    u16(h, time_);
    u16(h, date_);
    u32(h, crc);
    u32(h, big ? 0xFFFFFFFFu : uint32_t(e.csize));
    u32(h, big ? 0xFFFFFFFFu : uint32_t(e.size));
    u16(h, uint16_t(name.size()));
    u16(h, big ? 20 : 0);
    h += name;
    if (big) {
      u16(h, 1);
      u16(h, 16);
      u64(h, e.size);
      u64(h, e.csize);
    }
    put(h);
    for (const DeflatedBlock* d : data) put(d->bytes);
    entries_.push_back(std::move(e));
  }

  void finish() {
    const uint64_t cd_offset = offset_;
    std::string cd;
    for (const Entry& e : entries_) {
      const bool big = e.size >= 0xFFFFFFFFu || e.csize >= 0xFFFFFFFFu;
      const bool far = e.offset >= 0xFFFFFFFFu;
      std::string extra;
      if (big || far) {
        u16(extra, 1);
        u16(extra, uint16_t((big ? 16 : 0) + (far ? 8 : 0)));
        if (big) {
          u64(extra, e.size);
          u64(extra, e.csize);
        }
        if (far) u64(extra, e.offset);
      }
      u32(cd, 0x02014b50);
      u16(cd, big || far ? 45 : 20);
      u16(cd, big || far ? 45 : 20);
      u16(cd, 0x0800);
      u16(cd, 8);
      u16(cd, time_);
      u16(cd, date_);
      u32(cd, e.crc);
      u32(cd, big ? 0xFFFFFFFFu : uint32_t(e.csize));
      u32(cd, big ? 0xFFFFFFFFu : uint32_t(e.size));
      u16(cd, uint16_t(e.name.size()));
      u16(cd, uint16_t(extra.size()));
      u16(cd, 0);  // comment
      u16(cd, 0);  // disk
      u16(cd, 0);  // internal attributes
      u32(cd, 0);  // external attributes
      u32(cd, far ? 0xFFFFFFFFu : uint32_t(e.offset));
      cd += e.name;
      cd += extra;
    }
    put(cd);
    const uint64_t count = entries_.size(), cd_size = cd.size();
    const bool zip64 = count >= 0xFFFF || cd_size >= 0xFFFFFFFFu || cd_offset >= 0xFFFFFFFFu;
    std::string end;
    if (zip64) {
      const uint64_t record = offset_;
      u32(end, 0x06064b50);
      u64(end, 44);
      u16(end, 45);
      u16(end, 45);
      u32(end, 0);
      u32(end, 0);
      u64(end, count);
      u64(end, count);
      u64(end, cd_size);
      u64(end, cd_offset);
      u32(end, 0x07064b50);
      u32(end, 0);
      u64(end, record);
      u32(end, 1);
    }
    u32(end, 0x06054b50);
    u16(end, 0);
    u16(end, 0);
    u16(end, zip64 ? 0xFFFF : uint16_t(count));
    u16(end, zip64 ? 0xFFFF : uint16_t(count));
    u32(end, zip64 ? 0xFFFFFFFFu : uint32_t(cd_size));
    u32(end, zip64 ? 0xFFFFFFFFu : uint32_t(cd_offset));
    u16(end, 0);
    put(end);
    std::FILE* f = f_;
    f_ = nullptr;
    if (std::fflush(f) != 0) {
      const int e = errno;
      std::fclose(f);
      errno = e;
      fail("cannot write");
    }
    if (std::fclose(f) != 0) fail("cannot write");
  }

 private:
  struct Entry {
    std::string name;
    uint64_t size, csize;
    uint32_t crc;
    uint64_t offset;
  };
  static void u16(std::string& s, uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
  }
  static void u32(std::string& s, uint32_t v) {
    u16(s, uint16_t(v & 0xFFFF));
    u16(s, uint16_t(v >> 16));
  }
  static void u64(std::string& s, uint64_t v) {
    u32(s, uint32_t(v & 0xFFFFFFFFu));
    u32(s, uint32_t(v >> 32));
  }
  void put(const std::string& bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size())
      fail("cannot write");
    offset_ += bytes.size();
  }
  [[noreturn]] void fail(const char* what) {
    const std::string cause = std::strerror(errno);
    throw std::runtime_error(std::string(what) + " " + file_ + ": " + cause);
  }
  static std::pair<uint16_t, uint16_t> dos_now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    if (tm.tm_year < 80) return {0, 0x21};
    return {uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2)),
            uint16_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday)};
  }

  std::string file_;
  std::FILE* f_ = nullptr;
  uint64_t offset_ = 0;
  uint16_t time_ = dos_now().first, date_ = dos_now().second;
  std::vector<Entry> entries_;
};

}  // namespace

void write_output_package(const OutputPackage& package, const std::string& file, unsigned threads) {
  if (threads == 0) threads = platform::worker_threads();
  // Threads pay for themselves only on work of some size.
  size_t bytes = 0;
  for (const auto& p : package.parts()) bytes += p.bytes.size();
  if (bytes < (size_t(1) << 20)) threads = 1;
  // Readers find the content types first; the rest keep the order they were added in.
  std::vector<const OutputPart*> order;
  for (const auto& p : package.parts())
    if (p.name == "[Content_Types].xml")
      order.insert(order.begin(), &p);
    else
      order.push_back(&p);
  // One block per part on one thread (a plain deflate); on several, large parts are cut, and small
  // parts are compressed side by side. A part's deflated body sits between the blocks of its bytes.
  struct Piece {
    size_t task = SIZE_MAX;                // a block to deflate
    const DeflatedBlock* ready = nullptr;  // or one of a body
  };
  std::vector<Task> tasks;
  std::vector<std::vector<Piece>> pieces(order.size());
  const size_t step = threads > 1 ? kDeflateBlock : SIZE_MAX;
  auto cut = [&](std::vector<Piece>& out, std::string_view bytes, bool last) {
    size_t at = 0;
    do {
      const size_t n = std::min(step, bytes.size() - at);
      out.push_back(Piece{tasks.size(), nullptr});
      tasks.push_back(Task{bytes.substr(at, n), bytes.substr(0, at), last && at + n == bytes.size(), {}});
      at += n;
    } while (at < bytes.size());
  };
  for (size_t i = 0; i < order.size(); ++i) {
    const OutputPart& p = *order[i];
    std::string_view bytes = p.bytes;
    if (p.body) {
      const size_t at = bytes.find(p.body_after);
      if (at == std::string_view::npos) throw std::runtime_error(p.name + " has lost the place of its body");
      const size_t split = at + p.body_after.size();
      cut(pieces[i], bytes.substr(0, split), false);
      for (const DeflatedBlock& b : p.body->blocks) pieces[i].push_back(Piece{SIZE_MAX, &b});
      bytes = bytes.substr(split);
    }
    cut(pieces[i], bytes, true);
  }
  // The largest blocks start first, so the last thread to finish is not left with one.
  std::vector<size_t> by_size(tasks.size());
  for (size_t i = 0; i < by_size.size(); ++i) by_size[i] = i;
  std::stable_sort(by_size.begin(), by_size.end(),
                   [&](size_t a, size_t b) { return tasks[a].data.size() > tasks[b].data.size(); });
  platform::run_parallel(tasks.size(), threads, [&](size_t k) {
    Task& t = tasks[by_size[k]];
    t.out = deflate_block(t.data, t.primer, t.last);
  });
  ZipFile zip(file);
  for (size_t i = 0; i < order.size(); ++i) {
    std::vector<const DeflatedBlock*> data;
    for (const Piece& piece : pieces[i]) data.push_back(piece.ready ? piece.ready : &tasks[piece.task].out);
    zip.add(order[i]->name, data);
  }
  zip.finish();
}

}  // namespace lorvane::host::xlsx
