// Cuts the XML of a worksheet part into pieces that separate parsers can read at once: the head (up to and
// including the sheetData start tag), the rows between, cut where a row element starts, and the tail (from
// the sheetData end tag). The pieces are cut wherever a row's start tag seems to begin; a cut inside a
// comment, a CDATA section or anything else leaves a piece that is not well-formed on its own, which its
// parser reports, and the reader then reads the part whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lorvane::host::xlsx {

struct SheetChunks {
  std::string_view head, tail;
  std::vector<std::string_view> rows;  // in file order, each starting with a row's start tag (or the rows'
                                       // first bytes)
};

// Where the rows begin, in a part that may still be arriving: Found sets `body` (just after the sheetData
// start tag) and `prefix` ("" or "x:"); NotYet asks for more of the part; Never means the part is read whole
// (no rows, a head that could hide the tag, an encoding other than UTF-8).
enum class RowsStart { NotYet, Found, Never };
RowsStart find_rows_start(std::string_view xml, size_t& body, std::string& prefix);
// The first row start tag at or after `from`; npos when none is complete in `xml`.
size_t next_row_start(std::string_view xml, size_t from, std::string_view prefix);
// Where the sheetData end tag begins (the last one); npos when none.
size_t find_rows_end(std::string_view xml, std::string_view prefix);

// The whole part cut at once; false when it cannot be cut. `target` is the size of a piece of rows.
bool cut_sheet(std::string_view xml, size_t target, SheetChunks& out);

}  // namespace lorvane::host::xlsx
