// The crosstab command's options for what the cells hold: the measures, their order of keys, percent
// views, fill value and number formats.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "crosstab/crosstab_options.h"

namespace lorvane::cli {

struct CrosstabFlags {
  std::vector<std::string> values;
  bool count = false;
  std::string op = "add";
  std::vector<std::string> number_formats;
  std::vector<std::string> orders;
  bool sort_by_total = false;
  int32_t top = 0;
  std::string show;
  std::string fill_value;
  std::string measures_on;
};

void add_crosstab_flags(CLI::App& cmd, CrosstabFlags& f);
// Into the options; raises CrosstabError (Input) for a measure, an order or a format that does not read.
void apply_crosstab_flags(const CLI::App& cmd, const CrosstabFlags& f, crosstab::CrosstabOptions& co);

}  // namespace lorvane::cli
