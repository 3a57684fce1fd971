// Texts in the form a saved file carries them.
#pragma once

#include <string>

#include "lorvane/string.h"

namespace lorvane::host::xlsx {

// A text in the file's escaped form, for cell texts, formula texts and formula results alike: "_xHHHH_"
// stands for the UTF-16 unit HHHH, so the units XML cannot carry are written so: the control characters
// (all but tab and line feed; NUL, which the writer's C strings cannot carry either), the non-characters
// U+FFFE and U+FFFF, and a surrogate without its other half (UTF-8 has no form for it). An underscore
// that begins such a sequence is written as "_x005F_". Read back, every text is whole. In an attribute
// (`attribute`), where a reader turns tab and line feed into blanks, those two are escaped as well.
std::string file_text(StringView text, bool attribute = false);

}  // namespace lorvane::host::xlsx
