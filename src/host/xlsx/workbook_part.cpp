#include "host/xlsx/workbook_part.h"

#include <cstdlib>

#include "host/xlsx/xlsx_read_error.h"

namespace lorvane::host::xlsx {

bool xml_bool(const XmlAttrs& a, std::string_view name, bool def) {
  const char* v = a.get(name);
  if (!v) return def;
  std::string_view s(v);
  return s == "1" || s == "true" || s == "on";
}

// The newer hash attributes win; the legacy password is looked at only when no hash value is
// given. With neither, present stays as it was initialised.
PasswordVerifier read_verifier(const XmlAttrs& a, std::string_view legacy_name, std::string_view prefix) {
  PasswordVerifier v;
  auto attr = [&](const char* base) {
    std::string n(prefix);
    if (n.empty()) {
      n = base;
      // Without a prefix the name starts in lower case, "hashValue"; with "workbook" it is
      // "workbookHashValue". Base names must therefore begin with an ASCII capital.
      n[0] = static_cast<char>(n[0] + ('a' - 'A'));
    } else {
      n += base;
    }
    return std::string(a.str(n));
  };
  std::string hash = attr("HashValue");
  if (!hash.empty()) {
    v.present = true;
    v.algorithm = attr("AlgorithmName");
    v.hash = hash;
    v.salt = attr("SaltValue");
    v.spin_count = static_cast<uint32_t>(std::strtoul(attr("SpinCount").c_str(), nullptr, 10));
    return v;
  }
  std::string legacy(a.str(legacy_name));
  if (!legacy.empty()) {
    char* end = nullptr;
    unsigned long h = std::strtoul(legacy.c_str(), &end, 16);
    // The legacy hash is 16 bits of hex, so "CC1A" gives 0xCC1A. Malformed text, values above FFFF
    // and 0 count as no password.
    if (end && *end == 0 && h <= 0xFFFF && h != 0) {
      v.present = v.legacy = true;
      v.legacy_hash = static_cast<uint16_t>(h);
    }
  }
  return v;
}

namespace {

class WorkbookHandler final : public XmlHandler {
 public:
  WorkbookHandler(WorkbookPart& out, ReadBudget& budget) : out_(out), meter_(&budget, "defined names") {}
  void done() { meter_.flush(); }
  void start(std::string_view name, const XmlAttrs& a) override {
    if (name == "sheet") {
      SheetEntry s;
      s.name = a.str("name");
      s.rel_id = a.str("id");
      std::string_view state = a.str("state");
      s.visible = state == "hidden" ? 0 : state == "veryHidden" ? 2 : -1;
      out_.sheets.push_back(std::move(s));
    } else if (name == "workbookView") {
      if (!view_seen_) out_.active_tab = std::strtoul(std::string(a.str("activeTab")).c_str(), nullptr, 10);
      view_seen_ = true;
    } else if (name == "workbookPr") {
      out_.date1904 = xml_bool(a, "date1904");
    } else if (name == "calcPr") {
      out_.full_calc_on_load = xml_bool(a, "fullCalcOnLoad");
    } else if (name == "workbookProtection") {
      out_.lock_structure = xml_bool(a, "lockStructure");
      out_.lock_windows = xml_bool(a, "lockWindows");
      out_.verifier = read_verifier(a, "workbookPassword", "workbook");
    } else if (name == "definedName") {
      meter_.charge(MemoryCost::name + a.str("name").size());
      DefinedNameEntry n;
      n.name = a.str("name");
      n.hidden = xml_bool(a, "hidden");
      n.local_sheet = local_sheet_position(a.get("localSheetId"));
      out_.names.push_back(std::move(n));
      in_name_ = true;
    }
  }
  void end(std::string_view name) override {
    if (name == "definedName") in_name_ = false;
  }
  void text(std::string_view data) override {
    if (!in_name_) return;
    // The name's formula, built from the text once the sheets are read.
    meter_.charge(16 * data.size());
    out_.names.back().text.append(data);
  }

 private:
  WorkbookPart& out_;
  Meter meter_;
  bool in_name_ = false;
  bool view_seen_ = false;
};

}  // namespace

WorkbookPart read_workbook_part(Package& pkg, const std::string& part) {
  WorkbookPart out;
  WorkbookHandler h(out, pkg.budget());
  pkg.parse(part, h);
  h.done();
  if (out.sheets.empty()) fail("the workbook has no sheets");
  return out;
}

}  // namespace lorvane::host::xlsx
