// Recording what an opened file holds beyond what the host reads, as the reader goes: the workbook's
// relationships and elements first, each sheet part's elements as its sheet is read, the remaining parts
// whole at the end.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "host/xlsx/kept_model.h"
#include "host/xlsx/xlsx_package.h"

namespace lorvane::host::xlsx {

// The relationships and parts the writer makes again, which are not kept.
bool writer_makes_book_rel(const std::string& kind);

// What the reader gathers for the record while it reads.
struct CaptureState {
  std::set<std::string> modeled;     // parts the writer makes again: not kept
  std::vector<std::string> sources;  // parts the file's relationships name (for reachability)
  std::set<std::string> lost;        // what cannot be kept, in words
};

// Starts the record from the package's content types, its relationships and the workbook part `main`.
std::shared_ptr<KeptBook> capture_book(Package& pkg, const std::string& main, CaptureState& state);

// The elements and relationships of one worksheet part outside what the host reads; nullptr when it has
// none. `shown` names the sheet in what is lost; `bytes`, when not empty, are the part's, already read.
std::shared_ptr<KeptSheet> capture_sheet(Package& pkg, const std::string& part, const std::string& shown,
                                         CaptureState& state, std::string bytes = {});

// Reads every part the writer does not make into the record, with which of them were reachable.
void capture_parts(Package& pkg, KeptBook& book, CaptureState& state);

// The parts of `parts` reachable from `sources` through the relationships parts among them, with those
// relationships parts.
std::set<std::string> reachable_parts(const std::map<std::string, std::string>& parts,
                                      const std::vector<std::string>& sources);

// The part names a relationships list reaches, `owner` being the part the list belongs to ("" for the
// package).
std::vector<std::string> rel_targets(const std::vector<RelEntry>& rels, const std::string& owner);

}  // namespace lorvane::host::xlsx
