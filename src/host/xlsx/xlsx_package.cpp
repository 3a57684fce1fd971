#include "host/xlsx/xlsx_package.h"

#include <zip.h>

#include "host/xlsx/xlsx_read_error.h"

namespace lorvane::host::xlsx {

namespace {
// Part names compare without regard to ASCII case, as the package format defines them.
std::string folded(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}
}  // namespace

struct Package::Zip {
  zip_t* archive = nullptr;
  ~Zip() {
    if (archive) zip_discard(archive);
  }
};

std::unique_ptr<Package::Zip> Package::open_zip(bool check) {
  auto zip = std::make_unique<Zip>();
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error);
  if (!src) {
    zip_error_fini(&error);
    fail("not a zip archive");
  }
  zip->archive = zip_open_from_source(src, ZIP_RDONLY | (check ? ZIP_CHECKCONS : 0), &error);
  if (!zip->archive) {
    zip_source_free(src);
    std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    fail("not a readable zip archive (" + why + ")");
  }
  zip_error_fini(&error);
  return zip;
}

Package::Package(std::string bytes, const ReadLimits& limits)
    : bytes_(std::move(bytes)), limits_(limits), budget_(limits.memory) {
  zip_ = open_zip(true);
  zip_int64_t n = zip_get_num_entries(zip_->archive, 0);
  if (n < 0 || n > 100000) fail("too many parts in the archive");
  names_.reserve(static_cast<size_t>(n));
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(zip_->archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    names_.emplace_back(name ? name : "");
    const std::string& stored = names_.back();
    // Two parts whose names differ only in case are one part to the format: other readers pick one of
    // them and this one would pick the other, so such a file shows different content to each tool.
    if (!index_.emplace(folded(stored), static_cast<int64_t>(i)).second && !stored.empty() &&
        stored.back() != '/')
      fail("two parts named '" + names_[size_t(index_.at(folded(stored)))] + "' and '" + stored + "'");
  }
}

// Defined here because Zip is a complete type only in this file, and unique_ptr needs that to
// delete it.
Package::~Package() = default;

int64_t Package::index_of(std::string_view name) const {
  auto it = index_.find(folded(name));
  return it == index_.end() ? -1 : it->second;
}

bool Package::has(std::string_view name) const {
  return index_of(name) >= 0;
}

uint64_t Package::declared_size(std::string_view name) const {
  const int64_t i = index_of(name);
  if (i < 0) return 0;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip_->archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) return 0;
  return (st.valid & ZIP_STAT_SIZE) ? uint64_t(st.size) : 0;
}

template <class Sink>
void Package::stream(Zip& zip, std::string_view name, Sink&& sink) {
  const std::string shown(name);
  int64_t i = index_of(name);
  if (i < 0) fail("the part " + shown + " is missing");
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip.archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) fail(shown + ": damaged entry");
  if ((st.valid & ZIP_STAT_SIZE) &&
      (st.size > limits_.part_bytes || expanded_.load() + st.size > limits_.total_bytes))
    fail(shown + ": declared size over the limit");
  zip_file_t* f = zip_fopen_index(zip.archive, static_cast<zip_uint64_t>(i), 0);
  if (!f) fail(shown + ": cannot be read (" + zip_strerror(zip.archive) + ")");
  struct Closer {
    zip_file_t* f;
    ~Closer() { zip_fclose(f); }
  } closer{f};
  std::string buf(1 << 16, '\0');
  uint64_t part = 0;
  for (;;) {
    zip_int64_t n = zip_fread(f, buf.data(), buf.size());
    if (n < 0) fail(shown + ": damaged data (" + zip_file_strerror(f) + ")");
    if (n == 0) break;
    part += static_cast<uint64_t>(n);
    const uint64_t all = expanded_.fetch_add(static_cast<uint64_t>(n)) + static_cast<uint64_t>(n);
    // The declared size may lie: what actually comes out counts.
    if (part > limits_.part_bytes || all > limits_.total_bytes) fail(shown + ": expands over the limit");
    sink(buf.data(), static_cast<size_t>(n));
  }
}

std::string Package::read(std::string_view name) {
  std::string out;
  stream(*zip_, name, [&](const char* d, size_t n) { out.append(d, n); });
  return out;
}

void Package::stream_part(std::string_view name, const std::function<void(const char*, size_t)>& sink) {
  stream(*zip_, name, sink);
}

void Package::parse(std::string_view name, XmlHandler& handler) {
  XmlStream x(handler, name);
  stream(*zip_, name, [&](const char* d, size_t n) { x.feed(d, n); });
  x.finish();
}

void Package::parse_alone(std::string_view name, XmlHandler& handler) {
  if (index_of(name) < 0) fail("the part " + std::string(name) + " is missing");
  std::unique_ptr<Zip> own = open_zip(false);
  XmlStream x(handler, name);
  stream(*own, name, [&](const char* d, size_t n) { x.feed(d, n); });
  x.finish();
}

// Keeps the trailing slash, so "xl/workbook.xml" gives "xl/", ready to be joined with a target. A
// name without a slash gives an empty string.
std::string part_dir(std::string_view part) {
  size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// A target with a leading slash starts at the package root, others at base_dir: "xl/worksheets/"
// with "../tables/t1.xml" gives "xl/tables/t1.xml". Empty and "." segments vanish.
std::string resolve_part(std::string_view base_dir, std::string_view target) {
  std::string joined = !target.empty() && target[0] == '/' ? std::string(target.substr(1))
                                                           : std::string(base_dir) + std::string(target);
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    std::string seg = joined.substr(start, slash - start);
    if (seg == "..") {
      // A ".." with nothing left to remove is ignored, so the result cannot climb above the root.
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = slash + 1;
  }
  std::string out;
  for (size_t k = 0; k < parts.size(); ++k) out += (k ? "/" : "") + parts[k];
  return out;
}

}  // namespace lorvane::host::xlsx
