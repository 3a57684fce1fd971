// Finds the font file for a family, weight and slant: the alias table first, then fontconfig.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lorvane::platform::fonts {

struct FaceLocation {
  std::string file;
  int index = 0;                 // face index within the file
  bool simulate_bold = false;    // bold was asked for and the chosen face is not bold
  bool windows_average = false;  // the face stands in for a Windows face: average width as that face has it
};

// nullopt only when fontconfig has no face at all; an unknown family gets fontconfig's best match.
std::optional<FaceLocation> locate_face(std::string_view family_utf8, bool bold, bool italic);

}  // namespace lorvane::platform::fonts
