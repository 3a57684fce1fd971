// The binary form of line items, shared by in-memory lines and line files.
//
// File: "KRVLINE" 0x1A, version (u16, 1), flags (u16, 0), reserved (u32, 0), item count (u64), body length
// (u64), the body, then a CRC-32 of everything before it. Integers are little-endian.
// Body: the items one after another, each a value:
//   tag 0x00 Empty, 0x01 Null, 0x02 Integer, 0x03 Long, 0x0A Error (zigzag varints); 0x04 Single, 0x05
//   Double, 0x06 Currency, 0x07 Date (raw little-endian); 0x08 String (varint length, UTF-16 units);
//   0x0B False, 0x0C True; 0x0E Decimal (scale, sign, hi u32, lo u64); 0x11 Byte;
//   0x20 Nothing; 0x21 reference to an object already written (varint id); 0x22 new object (varint id,
//   class byte, contents); 0x30 array (element VarType u16, fixed u8, dimension count u8, per dimension
//   zigzag lower bound and varint count, then the elements in storage order: typed elements packed
//   without tags, Variant elements as values where 0x40 n / 0x41 n stand for runs of n Empty / Null).
// Objects written twice into one line (nested lines included) are stored once and read back as one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "lorvane/object.h"
#include "lorvane/variant.h"

namespace lorvane::companion {

inline constexpr int kLineMaxDepth = 64;

struct WriteIdentity {
  std::unordered_map<const Object*, uint32_t> ids;
  std::vector<ObjectRef> held;  // written objects stay alive so their addresses stay unique
  uint32_t next_id = 1;
};

struct ReadIdentity {
  std::unordered_map<uint32_t, ObjectRef> objects;  // Nothing for objects only validated (dry run)
  int64_t element_budget = INT64_MAX;  // array elements, list slots and node numbers still allowed
  uint32_t max_id = 0;
  std::vector<uint32_t> journal;  // ids in the order they were defined, nested lines included

  // Forgets the objects defined after the journal had `size` entries (a read that failed).
  void roll_back(size_t size) {
    for (size_t i = size; i < journal.size(); ++i) objects.erase(journal[i]);
    journal.resize(size);
  }
};

class LineEncoder {
 public:
  LineEncoder(std::vector<uint8_t>& out, std::shared_ptr<WriteIdentity> ids)
      : out_(out), ids_(std::move(ids)) {}
  void value(const Variant& v, int depth = 0);

 private:
  void object(Object* o, int depth);
  void array(const Array& a, int depth);
  void u8(uint8_t b) { out_.push_back(b); }
  void varint(uint64_t v);
  void zigzag(int64_t v) { varint((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
  void raw(const void* p, size_t n);
  void text(StringView s);
  std::vector<uint8_t>& out_;
  std::shared_ptr<WriteIdentity> ids_;
};

class LineDecoder {
 public:
  // In a dry run objects of other libraries are only validated, never created.
  LineDecoder(const uint8_t* data, size_t size, std::shared_ptr<ReadIdentity> ids, bool dry_run)
      : p_(data), end_(data + size), ids_(std::move(ids)), dry_run_(dry_run) {}
  Variant value(int depth = 0);
  size_t remaining() const noexcept { return static_cast<size_t>(end_ - p_); }

 private:
  Variant object_new(int depth);
  Variant array(int depth);
  [[noreturn]] void corrupt(StringView what) const;
  void need(size_t n) const;
  void spend(uint64_t elements);
  uint8_t u8();
  uint64_t varint();
  int64_t zigzag();
  int32_t zigzag32();
  uint16_t u16();
  uint32_t u32();
  uint64_t u64();
  double f64();
  float f32();
  Decimal decimal();
  String text();
  uint64_t count(size_t min_bytes_each);
  void define(uint32_t id, ObjectRef o);

  const uint8_t* p_;
  const uint8_t* end_;
  std::shared_ptr<ReadIdentity> ids_;
  bool dry_run_;
};

inline constexpr size_t kLineHeaderSize = 32;

struct LineHeader {
  uint64_t item_count = 0;
  uint64_t body_length = 0;
};
// Checks the fixed header of a line whose data is `total_size` bytes long, from the first `available`
// bytes of it, so that a file is judged before its body is read; raises a line-format error for a
// header it cannot accept (another kind of data, another version, unknown options, a reserved field that
// is not zero, a length that does not match).
LineHeader check_line_header(const uint8_t* data, size_t available, uint64_t total_size);

// The file form of a line body.
std::vector<uint8_t> frame_line(const std::vector<uint8_t>& body, uint64_t item_count);

struct UnframedLine {
  std::vector<uint8_t> body;
  uint64_t item_count = 0;
  uint32_t max_id = 0;
};
// Checks the header, the checksum and every item (without creating objects of other libraries); raises a
// line-format error for anything truncated, corrupted or of another version.
UnframedLine unframe_line(const uint8_t* data, size_t size);

// Budget of elements a line read from `size` bytes may allocate.
int64_t element_budget_for(size_t size);

}  // namespace lorvane::companion
