// Where a cross-table goes, chosen by the extension of the output's name: a workbook (.xlsx), a CSV file of
// the sheet (.csv), a Markdown table (.md), an HTML page (.html, .htm), or "-", the terminal.
#pragma once

#include <string>

namespace lorvane::crosstab {

enum class OutputKind { Xlsx, Csv, Markdown, Html, Terminal };

// The kind `path` asks for; false for a name with none of these extensions.
bool output_kind_of(const std::string& path, OutputKind& kind);

// Writes `text` to `path` under a temporary name beside it, renamed over it at the end (an existing file is
// replaced only by a complete one). Raises CrosstabError (Work) naming `path`, a full disk first.
void write_text_atomically(const std::string& path, const std::string& text);

}  // namespace lorvane::crosstab
