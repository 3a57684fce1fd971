// The shared strings part: every text of the table in order, rich texts as their plain characters.
#pragma once

#include <string>
#include <vector>

#include "host/xlsx/xlsx_package.h"
#include "lorvane/variant.h"

namespace lorvane::host::xlsx {

// Texts as Variants, so every cell that uses one shares its characters.
std::vector<Variant> read_shared_strings(Package& pkg, const std::string& part);

// Decodes the "_xHHHH_" escapes the format uses for characters XML cannot carry.
String decode_escapes(std::string_view utf8_text);

// Collects the text of a string item (<si>, <is>): its <t> elements, runs included, phonetic runs not.
class TextCollector {
 public:
  void start(std::string_view name);
  void end(std::string_view name);
  void text(std::string_view data) {
    if (in_t_ && phonetic_ == 0) buf_.append(data);
  }
  // The bytes of the text so far.
  size_t size() const noexcept { return buf_.size(); }
  // The text so far, and starts a new one.
  String take();

 private:
  std::string buf_;
  bool in_t_ = false;
  int phonetic_ = 0;
};

}  // namespace lorvane::host::xlsx
