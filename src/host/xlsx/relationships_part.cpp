#include "host/xlsx/relationships_part.h"

#include "host/xlsx/xlsx_read_error.h"

namespace lorvane::host::xlsx {

std::string ReadRelationship::kind() const {
  size_t slash = type.rfind('/');
  return slash == std::string::npos ? type : type.substr(slash + 1);
}

namespace {

class RelsHandler final : public XmlHandler {
 public:
  RelsHandler(std::string base, std::vector<ReadRelationship>& out) : base_(std::move(base)), out_(out) {}
  void start(std::string_view name, const XmlAttrs& a) override {
    if (name != "Relationship") return;
    ReadRelationship r;
    r.id = a.str("Id");
    r.type = a.str("Type");
    r.external = a.str("TargetMode") == "External";
    r.target = r.external ? std::string(a.str("Target")) : resolve_part(base_, a.str("Target"));
    out_.push_back(std::move(r));
  }

 private:
  std::string base_;
  std::vector<ReadRelationship>& out_;
};

class TypesHandler final : public XmlHandler {
 public:
  explicit TypesHandler(const std::string& part) : part_(part) {
    size_t dot = part.rfind('.');
    if (dot != std::string::npos) ext_ = part.substr(dot + 1);
  }
  void start(std::string_view name, const XmlAttrs& a) override {
    if (name == "Override" && resolve_part("", a.str("PartName")) == part_) over_ = a.str("ContentType");
    if (name == "Default" && a.str("Extension") == ext_) def_ = a.str("ContentType");
  }
  // An entry for the exact part beats the default for its extension, whichever came first in the
  // file, so both are held until the parse ends.
  std::string result() const { return over_.empty() ? def_ : over_; }

 private:
  std::string part_, ext_, over_, def_;
};

}  // namespace

std::vector<ReadRelationship> read_relationships(Package& pkg, const std::string& part) {
  std::string dir = part_dir(part);
  std::string file = part.substr(dir.size());
  std::string rels = dir + "_rels/" + file + ".rels";
  std::vector<ReadRelationship> out;
  if (!pkg.has(rels)) return out;
  RelsHandler h(part.empty() ? std::string() : dir, out);
  pkg.parse(rels, h);
  return out;
}

const ReadRelationship* find_relationship(const std::vector<ReadRelationship>& rels, std::string_view id) {
  for (const auto& r : rels)
    if (r.id == id) return &r;
  return nullptr;
}

std::string content_type_of(Package& pkg, const std::string& part) {
  // Unlike a missing relationships part, which just means an empty list, a missing content types
  // part stops the read.
  if (!pkg.has("[Content_Types].xml")) fail("the part [Content_Types].xml is missing");
  TypesHandler h(part);
  pkg.parse("[Content_Types].xml", h);
  return h.result();
}

}  // namespace lorvane::host::xlsx
