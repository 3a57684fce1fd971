// The zip container of a workbook file, through libzip: parts by name, decompressed under caps on what
// one part and the whole file may expand to, so a hostile archive cannot exhaust memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/xlsx/read_budget.h"
#include "host/xlsx/xml_stream.h"

namespace lorvane::host::xlsx {

struct ReadLimits {
  uint64_t part_bytes = uint64_t(1) << 30;     // one part, decompressed
  uint64_t total_bytes = uint64_t(4) << 30;    // every part together
  uint64_t cells = 40'000'000;                 // cells of the whole workbook
  uint64_t memory = kDefaultOpenMemory;        // what the opened workbook's structures may take
  unsigned threads = 0;                        // 0: the usable cores, capped by LORVANE_THREADS
  uint64_t pieces_from = uint64_t(2) << 20;    // sheet parts this large are parsed in pieces on threads
  uint64_t piece_bytes = uint64_t(512) << 10;  // the least size of a piece
};

class Package {
 public:
  // Takes the file's bytes; raises ReadError when they are not a readable zip.
  Package(std::string bytes, const ReadLimits& limits);
  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  bool has(std::string_view name) const;
  // The uncompressed size the archive declares for the part; 0 when missing or unknown.
  uint64_t declared_size(std::string_view name) const;
  // Every part name, as stored.
  const std::vector<std::string>& names() const noexcept { return names_; }
  // The whole part; raises ReadError when it is missing, damaged or over the caps.
  std::string read(std::string_view name);
  // The part's bytes as they are inflated, a block at a time.
  void stream_part(std::string_view name, const std::function<void(const char*, size_t)>& sink);
  // Streams the part through an XML handler.
  void parse(std::string_view name, XmlHandler& handler);
  // The same through a zip handle of its own: may run on another thread while this package reads or
  // parses another part.
  void parse_alone(std::string_view name, XmlHandler& handler);
  const ReadLimits& limits() const noexcept { return limits_; }
  // The memory budget every part's reader charges.
  ReadBudget& budget() noexcept { return budget_; }

 private:
  struct Zip;
  template <class Sink>
  void stream(Zip& zip, std::string_view name, Sink&& sink);
  std::unique_ptr<Zip> open_zip(bool check);
  int64_t index_of(std::string_view name) const;

  std::string bytes_;
  std::unique_ptr<Zip> zip_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, int64_t> index_;  // folded name -> entry
  ReadLimits limits_;
  ReadBudget budget_;
  std::atomic<uint64_t> expanded_{0};
};

// Resolves a relationship target against the folder of the part that names it ("xl/", "worksheets/a.xml"
// -> "xl/worksheets/a.xml"; "/xl/a.xml" is absolute; ".." goes up).
std::string resolve_part(std::string_view base_dir, std::string_view target);
// The folder of a part name, with its trailing slash ("xl/workbook.xml" -> "xl/").
std::string part_dir(std::string_view part);

}  // namespace lorvane::host::xlsx
