#include "crosstab/input_files.h"

#include <glob.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "crosstab/crosstab_error.h"
#include "crosstab/file_names.h"

namespace lorvane::crosstab {

namespace fs = std::filesystem;

namespace {

bool is_data_file(const std::string& name) {
  if (name.empty() || name[0] == '.' || name[0] == '_') return false;  // .crc files, _SUCCESS markers
  for (const char* ext : {".csv", ".tsv", ".tab", ".csv.gz", ".tsv.gz", ".tab.gz"})
    if (has_extension(name, ext)) return true;
  return false;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The part files under `root`, in name order, with their key folders.
std::vector<InputFile> walk_folder(const std::string& root) {
  std::vector<InputFile> out;
  std::error_code ec;
  std::vector<fs::path> files;
  fs::recursive_directory_iterator it(root, fs::directory_options::follow_directory_symlink, ec), end;
  if (ec) raise_input(root + ": cannot read the folder: " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) raise_input(root + ": cannot read the folder: " + ec.message());
    const std::string name = it->path().filename().string();
    if (it->is_directory(ec)) {
      // Hidden and underscore folders hold an engine's own files (_temporary, .spark-staging).
      if (name.empty() || name[0] == '.' || name[0] == '_') it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec) && is_data_file(name)) files.push_back(it->path());
  }
  if (files.empty()) raise_input(root + ": a folder without data files (.csv, .tsv, .tab, or those .gz)");
  std::sort(files.begin(), files.end());
  const fs::path base(root);
  for (const fs::path& f : files) {
    InputFile in{f.string(), {}};
    const fs::path rel = f.lexically_relative(base).parent_path();
    for (const fs::path& part : rel) {
      const std::string p = part.string();
      const size_t eq = p.find('=');
      if (eq == std::string::npos || eq == 0) continue;
      in.keys.emplace_back(decode_partition_value(p.substr(0, eq)), decode_partition_value(p.substr(eq + 1)));
    }
    if (!out.empty()) {
      auto names = [](const InputFile& x) {
        std::vector<std::string> n;
        for (const auto& k : x.keys) n.push_back(k.first);
        return n;
      };
      if (names(in) != names(out.front()))
        raise_input(in.path + ": its key folders differ from those of " + out.front().path +
                    " (every part file of a folder needs the same key=value folders)");
    }
    out.push_back(std::move(in));
  }
  return out;
}

}  // namespace

std::string decode_partition_value(const std::string& text) {
  if (text == "__HIVE_DEFAULT_PARTITION__") return {};
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_digit(text[i + 1]), lo = hex_digit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += char(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::vector<InputFile> expand_inputs(const std::vector<std::string>& inputs) {
  std::vector<InputFile> out;
  for (const std::string& in : inputs) {
    std::error_code ec;
    if (in == "-" || fs::exists(in, ec)) {
      if (in != "-" && fs::is_directory(in, ec)) {
        for (InputFile& f : walk_folder(in)) out.push_back(std::move(f));
      } else {
        out.push_back({in, {}});
      }
      continue;
    }
    if (in.find_first_of("*?[") == std::string::npos) {
      out.push_back({in, {}});  // opening it says what is wrong
      continue;
    }
    glob_t g{};
    const int rc = ::glob(in.c_str(), GLOB_ERR, nullptr, &g);
    std::vector<std::string> matches;
    if (rc == 0)
      for (size_t i = 0; i < g.gl_pathc; ++i) matches.emplace_back(g.gl_pathv[i]);
    ::globfree(&g);
    if (rc == GLOB_NOSPACE) raise_work(in + ": out of memory expanding the pattern");
    if (matches.empty()) raise_input(in + ": no file matches the pattern");
    for (const std::string& m : matches) {
      if (fs::is_directory(m, ec)) {
        for (InputFile& f : walk_folder(m)) out.push_back(std::move(f));
      } else {
        out.push_back({m, {}});
      }
    }
  }
  return out;
}

}  // namespace lorvane::crosstab
