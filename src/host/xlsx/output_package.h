// A workbook package being saved, held in memory as its parts before it becomes a zip file. The writer
// produces the parts (sheets, styles, workbook, relationships, content types); later passes change them in
// place (the workbook part's protections and hidden names, the parts and sheet elements kept from the file
// the workbook was opened from); `write_output_package` then compresses them into the file.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/xlsx/deflate_blocks.h"

namespace lorvane::host::xlsx {

struct OutputPart {
  std::string name;   // as stored in the zip: "xl/worksheets/sheet1.xml", no leading slash
  std::string bytes;  // the part's content, uncompressed (around its body, when it has one)
  // Content deflated where it was made and never held whole (a sheet's cells): it stands right after the
  // first occurrence of `body_after` in `bytes` ("<sheetData>"). A pass that edits the part edits
  // `bytes` around it; replacing the content through OutputPackage::put drops it.
  std::shared_ptr<const DeflatedRun> body;
  std::string body_after;
};

class OutputPackage {
 public:
  // Adds a part, or replaces the content of the part of that name.
  OutputPart& put(std::string name, std::string bytes);
  // The part of that name (exact, case-sensitive), or nullptr.
  OutputPart* find(std::string_view name);
  const OutputPart* find(std::string_view name) const;
  // Removes the part of that name; false when there was none.
  bool remove(std::string_view name);
  // In the order they were added; [Content_Types].xml is written first whatever its place here.
  std::vector<OutputPart>& parts() noexcept { return parts_; }
  const std::vector<OutputPart>& parts() const noexcept { return parts_; }

 private:
  std::vector<OutputPart> parts_;
};

// Every entry of the zip file at `file` (as the writing library left it), for passes that change them.
// Throws std::runtime_error when the file cannot be read as a zip.
OutputPackage read_output_package(const std::string& file);

// Writes the package as a zip file at `file` (created or truncated; the caller renames it into place).
// `threads` caps the threads used for compression (0: the usable cores). Throws std::runtime_error with
// the system's cause when the file cannot be written.
void write_output_package(const OutputPackage& package, const std::string& file, unsigned threads = 0);

}  // namespace lorvane::host::xlsx
