#include "crosstab/multi_source.h"

#include "crosstab/crosstab_error.h"

namespace lorvane::crosstab {

MultiSource::MultiSource(std::vector<InputFile> files, Opener open)
    : files_(std::move(files)), open_(std::move(open)) {
  if (files_.empty()) raise_input("no input file");
}

void MultiSource::open(size_t i) {
  current_.reset();
  current_ = open_(files_[i]);
  index_ = i;
  const std::vector<std::string>& cols = current_->columns();
  if (i == 0) {
    own_columns_ = cols.size();
    columns_ = cols;
    for (const auto& [key, value] : files_[0].keys) {
      for (const std::string& c : cols)
        if (c == key)
          raise_input(files_[0].path + ": the key folder " + quote_text(key + "=" + value) +
                      " names a column the file has already");
      columns_.push_back(key);
    }
  } else if (cols.empty()) {
    // An empty part file (a partition without rows) adds nothing.
  } else if (cols.size() != own_columns_ || !std::equal(cols.begin(), cols.end(), columns_.begin())) {
    // Either a column differs at some place, or one file has more.
    size_t at = 0;
    while (at < cols.size() && at < own_columns_ && cols[at] == columns_[at]) ++at;
    std::string what;
    if (at < cols.size() && at < own_columns_)
      what = "column " + std::to_string(at + 1) + " is " + quote_text(cols[at]) + " where " + files_[0].path +
             " has " + quote_text(columns_[at]);
    else
      what = std::to_string(cols.size()) + " columns where " + files_[0].path + " has " +
             std::to_string(own_columns_);
    raise_input(files_[i].path + ": its header differs from that of " + files_[0].path + ": " + what +
                " (the files read together need the same columns)");
  }
  key_values_.clear();
  key_variants_.clear();
  for (const auto& kv : files_[i].keys) {
    key_values_.push_back(kv.second);
    key_variants_.push_back(kv.second.empty() ? Variant() : Variant(utf16(kv.second)));
  }
}

const std::vector<std::string>& MultiSource::columns() {
  if (!started_) {
    started_ = true;
    open(0);
  }
  return columns_;
}

bool MultiSource::next(Row& row) {
  columns();
  for (;;) {
    if (current_ && current_->next(row)) {
      if (!key_values_.empty()) {
        // Fields beyond the file's own columns would land on a key column: the row is cut to them first.
        if (row.size() > own_columns_ && has_extra_fields(row, own_columns_))
          raise_input(place() + ": " + std::to_string(row.size()) + " fields, more than the " +
                      std::to_string(own_columns_) + " columns (a comma that is not inside quotes?)");
        if (row.textual) {
          row.text.resize(own_columns_);
          for (const std::string& v : key_values_) row.text.emplace_back(v);
        } else {
          row.values.resize(own_columns_);
          for (const Variant& v : key_variants_) row.values.push_back(v);
        }
      }
      return true;
    }
    if (index_ + 1 >= files_.size()) {
      return false;
    }
    open(index_ + 1);
  }
}

std::string MultiSource::place() const {
  return current_ ? current_->place() : files_[index_].path;
}

std::string MultiSource::source_name() const {
  return files_.size() == 1 ? (current_ ? current_->source_name() : files_[0].path)
                            : files_[0].path + " and " + std::to_string(files_.size() - 1) + " more";
}

SourceProgress MultiSource::progress() const {
  // The files done, and the share of the one being read.
  SourceProgress p;
  p.total = int64_t(files_.size()) * 1000;
  p.done = int64_t(index_) * 1000;
  if (current_) {
    const SourceProgress in = current_->progress();
    if (in.total > 0) p.done += std::min<int64_t>(1000, in.done * 1000 / in.total);
  }
  return p;
}

}  // namespace lorvane::crosstab
