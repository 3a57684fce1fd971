// Streams one XML part through expat: element starts and ends with their attributes, and character data.
// Namespace prefixes are dropped from element and attribute names (files from different writers prefix
// the same elements differently). A document type declaration or any entity declaration is refused, so a
// part cannot expand entities.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lorvane::host::xlsx {

// The local part of a qualified name ("x:row" -> "row").
std::string_view local_name(std::string_view qname);
// Whether the local part of `qname` is `name`.
bool local_name_is(const char* qname, std::string_view name);

// A whole decimal integer ("12", "-3"), or `def` when the text is anything else or does not fit a long:
// a file's number never wraps around into one that looks valid.
long to_long(std::string_view text, long def = 0);
// The sheet position a defined name's localSheetId gives: -1 when absent (a workbook name), INT32_MAX for
// a text that is no sheet position, so that it names no sheet.
int32_t local_sheet_position(const char* local_sheet_id);

// Attributes of one start tag, names without their prefix.
class XmlAttrs {
 public:
  explicit XmlAttrs(const char** raw) : raw_(raw) {}
  // The value of attribute `name`, or null when absent.
  const char* get(std::string_view name) const;
  std::string_view str(std::string_view name) const {
    const char* v = get(name);
    return v ? std::string_view(v) : std::string_view();
  }
  bool has(std::string_view name) const { return get(name) != nullptr; }
  // The attribute read by to_long: `def` when absent or not a whole number.
  long integer(std::string_view name, long def = 0) const { return to_long(str(name), def); }
  // Every attribute in turn: f(local name, value).
  template <class F>
  void each(F&& f) const {
    for (const char** a = raw_; a && a[0]; a += 2) {
      const char* n = a[0];
      const char* start = n;
      const char* p = n;
      for (; *p; ++p)
        if (*p == ':') start = p + 1;
      f(std::string_view(start, size_t(p - start)), a[1]);
    }
  }

 private:
  const char** raw_;
};

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start(std::string_view name, const XmlAttrs& attrs) = 0;
  virtual void end(std::string_view name) { (void)name; }
  virtual void text(std::string_view data) { (void)data; }
};

// Feeds a part to expat as it is decompressed, chunk by chunk. Raises ReadError naming `part` for
// malformed XML, a DTD, or a handler's own failure.
class XmlStream {
 public:
  XmlStream(XmlHandler& handler, std::string_view part);
  ~XmlStream();
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;
  void feed(const char* data, size_t size);
  void finish();
  // Inside a handler's call: where the element (or text) being reported starts in the part, and how many
  // bytes it takes there.
  uint64_t byte_index() const;
  uint64_t byte_count() const;

 private:
  void check(int status);
  struct State;
  State* state_;
  std::string part_;
};

// Parses a whole part held in memory.
void parse_xml(std::string_view data, XmlHandler& handler, std::string_view part);

}  // namespace lorvane::host::xlsx
