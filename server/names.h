// Player names: 1 to 16 characters (code points) of printable Unicode in
// normalisation form C, with no control, format (bidirectional overrides,
// zero-width joiners), private-use or unassigned characters, and no space
// at either end.
#pragma once

#include <string>

// "" when the name may be used, else the reason it may not.
std::string NameProblem(const std::string& name);

inline constexpr int kMaxNameCharacters = 16;
