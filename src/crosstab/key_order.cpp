#include "crosstab/key_order.h"

#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <numeric>

#include "crosstab/derived_key.h"
#include "crosstab/row_value.h"
#include "lorvane/string.h"

namespace lorvane::crosstab {

namespace {

// The root collation at secondary strength: case is ignored, accents are not (and sort after the base
// letter).
icu::Collator* collator() {
  thread_local std::unique_ptr<icu::Collator> c = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.reset();
    if (made) made->setStrength(icu::Collator::SECONDARY);
    return made;
  }();
  return c.get();
}

icu::UnicodeString unicode(const String& s) {
  return icu::UnicodeString(false, reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()));
}

}  // namespace

bool parse_key_order(const std::string& word, KeyOrder& out) {
  if (word == "asc")
    out = KeyOrder::Ascending;
  else if (word == "desc")
    out = KeyOrder::Descending;
  else if (word == "first-seen")
    out = KeyOrder::FirstSeen;
  else
    return false;
  return true;
}

std::vector<uint32_t> level_ranks(const std::vector<Variant>& values, const std::vector<double>* ranks,
                                  KeyOrder order) {
  const size_t n = values.size();
  std::vector<uint32_t> ids(n > 0 ? n - 1 : 0);
  std::iota(ids.begin(), ids.end(), 1);
  if (order != KeyOrder::FirstSeen) {
    std::vector<double> numbers;
    const std::vector<double>* by = ranks;
    if (!by) {
      // Every key a number, or else every key a date: then they sort by that.
      numbers.resize(n);
      bool all = true;
      for (size_t i = 1; i < n && all; ++i) all = parse_number(utf8(values[i].string()), numbers[i]);
      if (!all) {
        all = true;
        for (size_t i = 1; i < n && all; ++i) {
          const std::optional<double> d = parse_date_text(utf8(values[i].string()));
          all = d.has_value();
          if (all) numbers[i] = *d;
        }
      }
      if (all) by = &numbers;
    }
    if (by) {
      std::stable_sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) { return (*by)[a] < (*by)[b]; });
    } else {
      // Each key's collation sort key once, then byte comparisons: a level of many keys sorts in the time
      // of a sort of strings, not of a collation per comparison.
      std::vector<std::string> keys(n);
      icu::Collator* c = collator();
      for (size_t i = 1; i < n; ++i) {
        const String& text = values[i].string();
        if (!c) break;
        const icu::UnicodeString u = unicode(text);
        int32_t size = c->getSortKey(u, nullptr, 0);
        keys[i].resize(size_t(std::max(size, 0)));
        if (size > 0) c->getSortKey(u, reinterpret_cast<uint8_t*>(keys[i].data()), size);
      }
      std::stable_sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) {
        if (keys[a] != keys[b]) return keys[a] < keys[b];
        return values[a].string() < values[b].string();
      });
    }
    if (order == KeyOrder::Descending) std::reverse(ids.begin(), ids.end());
  }
  std::vector<uint32_t> rank(n, 0);
  for (size_t i = 0; i < ids.size(); ++i) rank[ids[i]] = uint32_t(i);
  if (n > 0) rank[0] = uint32_t(n);  // the empty key last
  return rank;
}

}  // namespace lorvane::crosstab
