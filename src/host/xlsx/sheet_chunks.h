// Cuts the XML of a worksheet part into pieces that separate parsers can read at once: the head (up to and
// including the sheetData start tag), the rows between, cut where a row element starts, and the tail (from
// the sheetData end tag). The pieces are cut wherever a row's start tag seems to begin; a cut inside a
// comment, a CDATA section or anything else leaves a piece that is not well-formed on its own, which its
// parser reports, and the reader then reads the part whole.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace lorvane::host::xlsx {

struct SheetChunks {
  std::string_view head, tail;
  std::vector<std::string_view> rows;  // in file order, each starting with a row's start tag (or the rows'
                                       // first bytes)
};

// False when the part cannot be cut; `target` is the size of a piece of rows.
bool cut_sheet(std::string_view xml, size_t target, SheetChunks& out);

}  // namespace lorvane::host::xlsx
