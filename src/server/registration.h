// Self-registration of the library's classes in the registry file the language configuration reads.
#pragma once

#include <string>

namespace lorvane::server {

// Writes every class's keys below HKEY_CLASSES_ROOT: the ProgID and the version-dependent ProgID (with
// CLSID, and CurVer for the former) and CLSID\{id} (class name, InprocServer32 = library_path with
// ThreadingModel "Apartment", ProgID, VersionIndependentProgID). Earlier registrations of the same
// classes are replaced; all other keys are kept. Returns an empty text, or what went wrong.
std::string register_classes(const std::string& registry_path, const std::string& library_path);
// Removes exactly the keys register_classes writes.
std::string unregister_classes(const std::string& registry_path);

}  // namespace lorvane::server
