// The game state as JSON, every field under its own name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

nlohmann::ordered_json GameStateJson(uint32_t frame);

// The same object as one line of text ending in '\n', byte for byte what
// GameStateJson(frame) prints, written straight into `out` (room for
// kStateLineMax bytes); returns its length.
inline constexpr size_t kStateLineMax = 2048;
size_t FormatGameStateLine(char* out, uint32_t frame);
nlohmann::json DacJson();
// {"rows": [25 strings, right-trimmed], "cursor": [row, column]}, in that order.
nlohmann::ordered_json TextScreenJson();
