// Whole numbers as every reader of the program takes them (the command line,
// scripts, the control protocol, digest files): decimal digits, any number
// of leading zeros, a sign only where the reader allows one; no spaces, no
// hex, no exponent.
#pragma once

#include <cstdint>
#include <string_view>

enum class Sign { None, Allowed };

// The number in min..max, or false.
bool ParseDecimal(std::string_view text, int64_t min, int64_t max, int64_t& out, Sign sign = Sign::None);

// Any number, held at the nearer bound when it lies outside min..max.
bool ParseDecimalClamped(std::string_view text, int64_t min, int64_t max, int64_t& out, Sign sign = Sign::None);
