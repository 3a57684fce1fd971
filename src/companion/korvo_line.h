// korvo_line: a sequence of items written one by one and read back in the same order, also the report's
// file format (line_codec.h). Items are encoded as they are put, so a line holds a snapshot: changing an
// object after writing it does not change the line, and reading gives new objects, never the written
// ones. Values of every variant type are stored, with the companion's own objects and any object that
// follows the instance protocol (ikline: it writes itself into a nested line with ikline_st and reads
// itself back with ikline_rst, created again by its ProgID). An object that holds itself comes back
// holding itself: like any cycle of counted references it lives until the cycle is broken.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "companion/line_codec.h"
#include "lorvane/object.h"
#include "lorvane/variant.h"

namespace lorvane::companion {

class KorvoLine final : public Object {
 public:
  static constexpr char16_t kClassName[] = u"korvo_line";

  KorvoLine();

  // Appends an item. A value the line cannot hold raises and leaves the line as it was.
  void ikline_put(const Variant& item);
  // The next item; error after the last one. A failed read leaves the read position where it was.
  Variant ikline_get();
  int32_t line_count() const noexcept { return static_cast<int32_t>(count_); }
  // Items read since the start (or the last rewind).
  int32_t line_position() const noexcept { return static_cast<int32_t>(read_index_); }
  bool line_eof() const noexcept { return read_index_ >= count_; }
  void line_rewind();
  void line_clear();

  // The file form of the line.
  std::vector<uint8_t> bytes() const;
  Variant line_bytes() const;
  // Replaces the line by a file form; a bad one raises and leaves the line as it was.
  void from_bytes(const uint8_t* data, size_t size);
  void line_from_bytes(const Variant& bytes);
  // Writes the file atomically: a temporary file next to it, then a rename over it.
  void line_save(StringView path) const;
  void line_load(StringView path);

  // A line nested in another: objects shared with the outer line are written once.
  static Ref<KorvoLine> nested_writer(std::shared_ptr<WriteIdentity> ids);
  static Ref<KorvoLine> nested_reader(std::vector<uint8_t> body, uint64_t count,
                                      std::shared_ptr<ReadIdentity> ids);
  const std::vector<uint8_t>& body() const noexcept { return body_; }

  String type_name() const override { return kClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

 private:
  void replace(UnframedLine line);
  std::shared_ptr<ReadIdentity> fresh_reader() const;

  std::vector<uint8_t> body_;
  uint64_t count_ = 0;
  size_t read_pos_ = 0;
  uint64_t read_index_ = 0;
  std::shared_ptr<WriteIdentity> write_ids_;
  std::shared_ptr<ReadIdentity> read_ids_;
  bool nested_ = false;
};

}  // namespace lorvane::companion
