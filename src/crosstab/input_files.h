// The files a command reads: names as given, shell-style patterns the tool expands itself ('logs/*.csv',
// quoted so that the shell leaves them alone), and folders of part files as distributed engines write
// them (Spark, DuckDB, Hive: `sales/month=2001-01/part-0.csv`), whose folder keys become columns.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lorvane::crosstab {

struct InputFile {
  std::string path;
  // The key=value folders between the folder given and the file, outermost first (values decoded:
  // "%2F" is "/", Hive's __HIVE_DEFAULT_PARTITION__ is empty).
  std::vector<std::pair<std::string, std::string>> keys;
};

// Expands the inputs in the order given: "-" and a name that exists stay as they are (a folder is walked
// for its data files: .csv, .tsv, .tab, with or without .gz, in name order, hidden files and names
// starting with "_" passed over); a name with *, ? or [ that does not exist is a pattern (glob(3)), its
// matches in name order. Raises CrosstabError (Input) for a pattern that matches nothing, a folder
// without data files, and files of one folder whose key folders differ.
std::vector<InputFile> expand_inputs(const std::vector<std::string>& inputs);

// Hive's escaping undone: "%XX" is the byte XX.
std::string decode_partition_value(const std::string& text);

}  // namespace lorvane::crosstab
