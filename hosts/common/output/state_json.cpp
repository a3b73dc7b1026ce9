/*
 * Turns the game state and parts of the machine into JSON. The state goes out in two ways, as a
 * JSON object and as a line of text put straight into a caller's buffer; both expand the one
 * GAME_STATE_FIELDS list, so a field added there reaches both, in the same order. The colours and
 * the text screen are read from the global pc::machine as it is at the call.
 */
#include "hosts/common/output/state_json.h"

#include <charconv>
#include <cstring>
#include <iterator>
#include <string>

#include "game/state.h"
#include "game/state_fields.h"
#include "platform/machine.h"

nlohmann::ordered_json GameStateJson(uint32_t frame)
{
    const GameState& s = gameState;
    nlohmann::ordered_json j;
    j["frame"] = frame;
#define FIELD(name) j[#name] = s.name;
#define ARRAY(name, key)                            \
    j[key] = nlohmann::ordered_json::array();       \
    for (const auto entry : s.name) {               \
        j[key].push_back(entry);                    \
    }
    GAME_STATE_FIELDS(FIELD, ARRAY)
#undef FIELD
#undef ARRAY
    return j;
}

namespace {

// N counts the literal's closing zero, so N - 1 bytes are copied and the output is not terminated:
// "}\n" has N = 3 and adds two bytes.
template <size_t N>
char* Put(char* out, const char (&text)[N])
{
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

char* Put(char* out, long value)
{
    // Twelve characters hold any 32-bit value, signed or not: -2147483648 takes 11.
    return std::to_chars(out, out + 12, value).ptr;
}

} // namespace

size_t FormatGameStateLine(char* out, uint32_t frame)
{
    const GameState& s = gameState;
    char* p = Put(out, "{\"frame\":");
    p = Put(p, static_cast<long>(frame));
#define FIELD(name)                \
    p = Put(p, ",\"" #name "\":"); \
    p = Put(p, static_cast<long>(s.name));
#define ARRAY(name, key)                           \
    p = Put(p, ",\"" key "\":[");                  \
    for (size_t i = 0; i < std::size(s.name); ++i) { \
        if (i != 0) {                              \
            *p++ = ',';                            \
        }                                          \
        p = Put(p, static_cast<long>(s.name[i]));  \
    }                                              \
    *p++ = ']';
    GAME_STATE_FIELDS(FIELD, ARRAY)
#undef FIELD
#undef ARRAY
    p = Put(p, "}\n");
    return static_cast<size_t>(p - out);
}

nlohmann::json DacJson()
{
    nlohmann::json j = nlohmann::json::array();
    for (const auto& entry : pc::machine.dac) {
        j.push_back({entry[0], entry[1], entry[2]});
    }
    return j;
}

nlohmann::ordered_json TextScreenJson()
{
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (int r = 0; r < pc::kTextRows; ++r) {
        std::string row;
        for (int c = 0; c < pc::kTextColumns; ++c) {
            row.push_back(static_cast<char>(pc::machine.textScreen[r * pc::kTextColumns + c].character));
        }
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
        // erased.
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
    }
    nlohmann::ordered_json j;
    j["rows"] = rows;
    j["cursor"] = {pc::machine.cursorRow, pc::machine.cursorColumn};
    return j;
}
