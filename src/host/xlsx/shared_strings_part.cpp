#include "host/xlsx/shared_strings_part.h"

#include "host/xlsx/xlsx_read_error.h"

namespace lorvane::host::xlsx {

String decode_escapes(std::string_view text) {
  String s = utf16(text);
  if (s.find(u"_x") == String::npos) return s;
  String out;
  out.reserve(s.size());
  auto hex = [](char16_t c) -> int {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    // An escape is seven characters long, so six must follow the underscore: "_x000D_" becomes the
    // single character 0x000D. Anything that does not fit, or has a digit that is not hexadecimal,
    // is copied as it stands.
    if (s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && s[i + 6] == u'_') {
      int v = 0;
      bool ok = true;
      for (size_t k = 2; k < 6; ++k) {
        int h = hex(s[i + k]);
        if (h < 0) ok = false;
        v = v * 16 + (h < 0 ? 0 : h);
      }
      if (ok) {
        out.push_back(static_cast<char16_t>(v));
        // With the loop's own step this passes all seven characters, and the decoded one is not
        // scanned again. So "_x005F_x000D_" gives the literal text "_x000D_": the first escape
        // yields an underscore and the rest is copied.
        i += 6;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

void TextCollector::start(std::string_view name) {
  if (name == "t") in_t_ = true;
  // While this count is above zero the collector drops text, even inside a <t>.
  if (name == "rPh") ++phonetic_;
}

void TextCollector::end(std::string_view name) {
  if (name == "t") in_t_ = false;
  if (name == "rPh") --phonetic_;
}

String TextCollector::take() {
  String s = decode_escapes(buf_);
  buf_.clear();
  return s;
}

namespace {

class SharedStringsHandler final : public XmlHandler {
 public:
  SharedStringsHandler(std::vector<Variant>& out, ReadBudget& budget)
      : out_(out), meter_(&budget, "shared strings") {}
  void done() { meter_.flush(); }
  void start(std::string_view name, const XmlAttrs& a) override {
    if (name == "sst") {
      // The declared count only reserves room, bounded so a false count costs nothing.
      unsigned long n = std::strtoul(std::string(a.str("uniqueCount")).c_str(), nullptr, 10);
      n = std::min<unsigned long>(n, 1'000'000);
      meter_.charge(n * sizeof(Variant));
      out_.reserve(n);
    } else if (name == "si") {
      in_si_ = true;
    } else if (in_si_) {
      text_.start(name);
    }
  }
  void end(std::string_view name) override {
    if (name == "si") {
      in_si_ = false;
      String t = text_.take();
      // Charged before the table grows: twenty million empty strings fit in a small part.
      meter_.charge(MemoryCost::shared_string + 2 * t.size());
      out_.emplace_back(std::move(t));
    } else if (in_si_) {
      text_.end(name);
    }
  }
  void text(std::string_view data) override {
    if (in_si_) text_.text(data);
  }

 private:
  std::vector<Variant>& out_;
  Meter meter_;
  TextCollector text_;
  bool in_si_ = false;
};

}  // namespace

std::vector<Variant> read_shared_strings(Package& pkg, const std::string& part) {
  std::vector<Variant> out;
  SharedStringsHandler h(out, pkg.budget());
  pkg.parse_alone(part, h);
  h.done();
  return out;
}

}  // namespace lorvane::host::xlsx
