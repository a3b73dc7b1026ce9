// The game state as JSON, every field under its own name.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

nlohmann::ordered_json GameStateJson(uint32_t frame);
nlohmann::json DacJson();
// {"rows": [25 strings, right-trimmed], "cursor": [row, column]}, in that order.
nlohmann::ordered_json TextScreenJson();
