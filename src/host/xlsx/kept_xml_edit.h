// Edits of kept XML text in place, tag by tag: attribute values and the text of elements change, every
// other byte stays. It reads tags without requiring a well-formed document, so that the legacy VML of
// comments, which is not always well-formed, can be edited the same way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lorvane::host::xlsx {

class XmlEditor {
 public:
  virtual ~XmlEditor() = default;
  // A start tag, local name without prefix; `attrs` holds its attributes (local name, decoded value), to be
  // changed in place. Returns true when one changed.
  virtual bool start(std::string_view name, std::vector<std::pair<std::string, std::string>>& attrs) {
    (void)name, (void)attrs;
    return false;
  }
  // Whether the element starting here goes, with all it holds (asked before `start`).
  virtual bool remove(std::string_view name, const std::vector<std::pair<std::string, std::string>>& attrs) {
    (void)name, (void)attrs;
    return false;
  }
  // The text right after the start tag `name`, decoded; true when it changed.
  virtual bool text(std::string_view name, std::string& text) {
    (void)name, (void)text;
    return false;
  }
  virtual void end(std::string_view name) { (void)name; }
};

// `xml` with the editor's changes; `changed` says whether there were any.
std::string edit_xml(std::string_view xml, XmlEditor& editor, bool& changed);

}  // namespace lorvane::host::xlsx
