// lorvane_crosstab: the cross-table loader for C clients, its options by key.
#include <string>
#include <string_view>
#include <vector>

#include "capi/boundary.h"
#include "capi/handles.h"
#include "lorvane/crosstab.h"

using namespace lorvane;

namespace {

[[noreturn]] void bad_option(const std::string& what) {
  static thread_local String text;  // the description outlives the throw
  text = utf16(what);
  throw capi::StatusError{LORVANE_E_INVALIDARG, text};
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// "region, product" -> {"region", "product"}.
std::vector<std::string> list_of(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    std::string item =
        trimmed(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    if (!item.empty()) out.push_back(std::move(item));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

bool flag_of(const std::string& key, const std::string& value) {
  if (value == "1" || value == "true" || value == "yes") return true;
  if (value == "0" || value == "false" || value == "no") return false;
  bad_option("option " + key + ": \"" + value + "\" is not 1 or 0");
}

void apply(const std::string& key, const std::string& value, CrosstabOptions& o, CsvLayout& csv) {
  if (key == "x") {
    o.x = list_of(value);
  } else if (key == "y") {
    o.y = list_of(value);
  } else if (key == "value") {
    o.value = trimmed(value);
  } else if (key == "count") {
    o.count = flag_of(key, value);
  } else if (key == "op") {
    o.op = value;
  } else if (key == "subtotals") {
    o.subtotals = value;
  } else if (key == "names") {
    o.names = list_of(value);
  } else if (key == "total_label") {
    o.total_label = value;
  } else if (key == "title") {
    o.titles.push_back(value);
  } else if (key == "format") {
    const size_t eq = value.find('=');
    if (eq == std::string::npos) bad_option("option format: \"" + value + "\" is not PATTERN=FORMAT");
    o.formats.emplace_back(value.substr(0, eq), value.substr(eq + 1));
  } else if (key == "number_format") {
    o.number_format = value;
  } else if (key == "params") {
    o.params = value;
  } else if (key == "readable_headings") {
    o.readable_headings = flag_of(key, value);
  } else if (key == "sheet") {
    o.sheet = value;
  } else if (key == "delimiter") {
    if (value.size() != 1) bad_option("option delimiter: \"" + value + "\" is not one character");
    csv.delimiter = value[0];
  } else if (key == "header") {
    csv.header = flag_of(key, value);
  } else {
    bad_option("unknown option \"" + key + "\"");
  }
}

}  // namespace

extern "C" {

lorvane_status lorvane_crosstab(const char* input, const lorvane_option* options, uint32_t option_count,
                                const char* output, lorvane_object** report) {
  return capi::guarded([&] {
    if (report) *report = nullptr;
    if (!input || (option_count && !options))
      throw capi::StatusError{LORVANE_E_POINTER, u"lorvane_crosstab: NULL argument"};
    CrosstabOptions o;
    CsvLayout csv;
    for (uint32_t i = 0; i < option_count; ++i) {
      if (!options[i].key || !options[i].value)
        throw capi::StatusError{LORVANE_E_POINTER, u"lorvane_crosstab: an option without key or value"};
      apply(options[i].key, options[i].value, o, csv);
    }
    ObjectRef made = crosstab_from_csv(input, o, csv);
    if (output) crosstab_save(*made, o, output);
    if (report) *report = capi::hand_out(made.get());
    return LORVANE_OK;
  });
}

}  // extern "C"
