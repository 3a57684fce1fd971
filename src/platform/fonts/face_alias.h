// The Windows families the library and the host name, mapped to metric-compatible faces of Debian.
#pragma once

#include <string_view>

namespace lorvane::platform::fonts {

struct FaceAlias {
  std::string_view windows_family;
  std::string_view family;        // fontconfig family of the substitute
  std::string_view regular_file;  // set when the substitute is not registered with fontconfig
  std::string_view bold_file;
  bool simulate_bold;  // the Windows family has no bold face, so GDI emboldens the regular one
};

// Family names compare without regard to ASCII case, as font names do on Windows and in fontconfig.
bool same_family(std::string_view a, std::string_view b);

// The alias of a family or nullptr when the family is not mapped.
const FaceAlias* find_face_alias(std::string_view family);

}  // namespace lorvane::platform::fonts
