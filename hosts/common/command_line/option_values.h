// The values of options, checked: decimal numbers only (no sign, no hex,
// no exponent), within bounds. Shared by every front end of the options.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/common/command_line/excerpt.h"

// A decimal whole number 0..max.
bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t& out);

// A positive decimal number (digits with at most one point) up to 1000.
bool ParsePositiveReal(const std::string& text, double& out);

// --seed's value, or false with the one-line message.
bool ParseSeedValue(const std::string& text, uint32_t& out, std::string& error);
