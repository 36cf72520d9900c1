// The program's version, set once by the build from the project's version.
#pragma once

namespace parvello::platform {

inline constexpr char kVersion[] = PARVELLO_VERSION;  // "2.0.0"
// As the windows show it: "Parvello V2.0", "Version 2.0".
inline constexpr char kShortVersion[] = PARVELLO_SHORT_VERSION;

}  // namespace parvello::platform
