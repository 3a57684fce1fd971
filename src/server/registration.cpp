/*
 * Builds the registry edit that registers or unregisters each class in class_ids() and has
 * platform::edit_registry_file apply it. Both directions start from removal(), so they agree on
 * which trees belong to the library.
 */
#include "server/registration.h"

#include "platform/registry_writer.h"
#include "server/class_ids.h"

namespace lorvane::server {

namespace {

constexpr StringView kRoot = u"HKEY_CLASSES_ROOT\\";

// Three trees per class cover the nine keys register_classes adds, because the other six lie below
// them. A key added outside these trees would survive unregistering.
platform::RegistryEdit removal() {
  platform::RegistryEdit edit;
  for (const ClassId& c : class_ids()) {
    edit.remove_trees.push_back(String(kRoot) + c.prog_id);
    edit.remove_trees.push_back(String(kRoot) + versioned_prog_id(c.prog_id));
    edit.remove_trees.push_back(String(kRoot) + u"CLSID\\" + c.class_id);
  }
  return edit;
}

}  // namespace

std::string register_classes(const std::string& registry_path, const std::string& library_path) {
  // Carrying the removals along clears subkeys of an earlier registration that are not written
  // now.
  platform::RegistryEdit edit = removal();
  String library = utf16(library_path);
  for (const ClassId& c : class_ids()) {
    // For "lorvane_1_1.md_report" the name is "md_report" and the versioned form
    // "lorvane_1_1.md_report.1".
    String name = class_name_of(c.prog_id);
    String versioned = versioned_prog_id(c.prog_id);
    String clsid = String(kRoot) + u"CLSID\\" + c.class_id;
    String prog = String(kRoot) + c.prog_id;
    String ver = String(kRoot) + versioned;
    edit.add.push_back({prog, {{u"", name}}});
    edit.add.push_back({prog + u"\\CLSID", {{u"", c.class_id}}});
    edit.add.push_back({prog + u"\\CurVer", {{u"", versioned}}});
    edit.add.push_back({ver, {{u"", name}}});
    edit.add.push_back({ver + u"\\CLSID", {{u"", c.class_id}}});
    edit.add.push_back({clsid, {{u"", name}}});
    // Apartment is COM's mark for objects that are called on the thread that created them, which
    // fits the per-thread instances of global_object.
    edit.add.push_back({clsid + u"\\InprocServer32", {{u"", library}, {u"ThreadingModel", u"Apartment"}}});
    edit.add.push_back({clsid + u"\\ProgID", {{u"", versioned}}});
    edit.add.push_back({clsid + u"\\VersionIndependentProgID", {{u"", c.prog_id}}});
  }
  return platform::edit_registry_file(registry_path, edit);
}

std::string unregister_classes(const std::string& registry_path) {
  return platform::edit_registry_file(registry_path, removal());
}

}  // namespace lorvane::server
