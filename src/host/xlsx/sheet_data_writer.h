// The cells of a sheet as the sheetData element of its worksheet part, written by the host itself: the
// rows are cut into bands written on separate threads into separate buffers, each deflated as soon as
// it is written. Every formula carries the
// host's result as its cached value with its type, error values are error cells, and numbers are the
// shortest text that reads back as the same double.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/workbook_model.h"
#include "host/xlsx/deflate_blocks.h"

namespace lorvane::host::xlsx {

// A cell the file cannot take as it is (a text longer than a cell holds): the save fails naming it.
struct CellNotSaved {
  String cell;
};

// The workbook's shared string table, filled as its sheets are written. Texts are views of the cells'
// own values (or of texts it keeps), valid while the workbook does not change.
class SharedStringTable {
 public:
  // The index of the text, added when new.
  uint32_t add(StringView text);
  size_t size() const noexcept { return texts_.size(); }
  // Keeps a text made for the save (the text of a value of another type) and returns a view of it.
  StringView keep(String text);
  void keep_all(std::vector<std::unique_ptr<String>>&& texts);
  // Cells that refer to the table, for its count attribute.
  uint64_t references = 0;
  // The xl/sharedStrings.xml part.
  std::string part_xml() const;

 private:
  std::unordered_map<StringView, uint32_t> index_;
  std::vector<StringView> texts_;
  std::vector<std::unique_ptr<String>> kept_;
};

struct SheetDataOptions {
  // The cell format index of a style number in the styles part. Called on the caller's thread only,
  // before any band is written, once for each style in use.
  std::function<uint32_t(uint32_t style)> xf_of;
  unsigned threads = 1;
  // Called on the caller's thread as bands are written, with the cells with an entry written so far.
  std::function<void(uint64_t cells)> written;
};

struct WrittenSheetData {
  // The rows: the content of the sheetData element, deflated band by band as it was written, so the
  // sheet's markup is never held whole. Null when the sheet has no row.
  std::shared_ptr<DeflatedRun> rows;
  std::string dimension;  // the used range ("A1" when the sheet is empty)
  uint64_t cells = 0;     // written, the blank cells of format-only blocks included
  uint64_t entries = 0;   // of those, the cells with an entry of their own
};

// Writes the sheet's cells and rows. Formula results are computed first, on the caller's thread (they
// may compute other cells); the bands are then written in parallel. Throws CellNotSaved.
WrittenSheetData write_sheet_data(SheetModel& sheet, SharedStringTable& strings,
                                  const SheetDataOptions& options);

// The mergeCells element of the sheet's merges (empty when it has none): one element per merge, whatever
// the number of cells it covers.
std::string merge_cells_xml(const SheetModel& sheet);

// A1 reference text of a cell ("XFD1048576") appended to `out`.
void append_cell_ref(std::string& out, int32_t row, int32_t col);
// The shortest text that reads back as exactly `v` (finite), appended to `out`.
void append_number(std::string& out, double v);

}  // namespace lorvane::host::xlsx
