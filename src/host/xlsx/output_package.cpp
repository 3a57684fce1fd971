#include "host/xlsx/output_package.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace lorvane::host::xlsx {

OutputPart& OutputPackage::put(std::string name, std::string bytes) {
  if (OutputPart* p = find(name)) {
    p->bytes = std::move(bytes);
    return *p;
  }
  return parts_.emplace_back(OutputPart{std::move(name), std::move(bytes)});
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
    out.put(st.name, std::move(bytes));
  }
  zip_discard(z);
  return out;
}

void write_output_package(const OutputPackage& package, const std::string& file, unsigned /*threads*/) {
  int err = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) {
    zip_error_t e;
    zip_error_init_with_code(&e, err);
    const std::string cause = zip_cause(&e);
    zip_error_fini(&e);
    throw std::runtime_error("cannot create " + file + ": " + cause);
  }
  auto fail = [&](const std::string& what) {
    const std::string cause = zip_cause(zip_get_error(z));
    zip_discard(z);
    throw std::runtime_error(what + ": " + cause);
  };
  // Readers find the content types first; the rest keep the order they were added in.
  std::vector<const OutputPart*> order;
  for (const auto& p : package.parts())
    if (p.name == "[Content_Types].xml")
      order.insert(order.begin(), &p);
    else
      order.push_back(&p);
  for (const OutputPart* p : order) {
    // The buffers stay alive until zip_close has written them.
    zip_source_t* src = zip_source_buffer(z, p->bytes.data(), p->bytes.size(), 0);
    if (!src) fail("cannot add " + p->name);
    const zip_int64_t i = zip_file_add(z, p->name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (i < 0) {
      zip_source_free(src);
      fail("cannot add " + p->name);
    }
    zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_DEFLATE, 6);
  }
  if (zip_close(z) < 0) fail("cannot write " + file);
}

}  // namespace lorvane::host::xlsx
