#include "hosts/common/output/state_json.h"

#include <charconv>
#include <cstring>
#include <iterator>
#include <string>

#include "game/state.h"
#include "platform/machine.h"

// Every field of the state line, in its order, around the columnX array.
#define STATE_FIELDS_BEFORE_COLUMNS(FIELD)                                                               \
    FIELD(playerX) FIELD(playerY) FIELD(lastKey) FIELD(mouseX) FIELD(mouseButtons) FIELD(walkFrame)      \
    FIELD(bannerX) FIELD(bannerY) FIELD(dropX) FIELD(dropY) FIELD(level)
#define STATE_FIELDS_AFTER_COLUMNS(FIELD)                                                                \
    FIELD(score) FIELD(catchCount) FIELD(drinkFrame) FIELD(energy) FIELD(lives) FIELD(gameOver)          \
    FIELD(leftShotActive) FIELD(rightShotActive) FIELD(leftShotX) FIELD(rightShotX) FIELD(rollerRoll)    \
    FIELD(rollerX) FIELD(rollerY) FIELD(rollerDirection) FIELD(rollerActive) FIELD(rollerFrame)          \
    FIELD(rollerTick) FIELD(bonusRoll) FIELD(bonusKind) FIELD(heartX) FIELD(heartY) FIELD(signX)         \
    FIELD(signY) FIELD(bonusActive) FIELD(heartActive) FIELD(signActive) FIELD(magicActive)              \
    FIELD(magicX) FIELD(magicY)

nlohmann::ordered_json GameStateJson(uint32_t frame)
{
    const GameState& s = gameState;
    nlohmann::ordered_json j;
    j["frame"] = frame;
#define FIELD(name) j[#name] = s.name;
    STATE_FIELDS_BEFORE_COLUMNS(FIELD)
    j["ColumnX"] = nlohmann::ordered_json::array();
    for (uint16_t x : s.columnX) {
        j["ColumnX"].push_back(x);
    }
    STATE_FIELDS_AFTER_COLUMNS(FIELD)
#undef FIELD
    return j;
}

namespace {

template <size_t N>
char* Put(char* out, const char (&text)[N])
{
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

char* Put(char* out, long value)
{
    return std::to_chars(out, out + 12, value).ptr;
}

} // namespace

size_t FormatGameStateLine(char* out, uint32_t frame)
{
    const GameState& s = gameState;
    char* p = Put(out, "{\"frame\":");
    p = Put(p, static_cast<long>(frame));
#define FIELD(name)                     \
    p = Put(p, ",\"" #name "\":");      \
    p = Put(p, static_cast<long>(s.name));
    STATE_FIELDS_BEFORE_COLUMNS(FIELD)
    p = Put(p, ",\"ColumnX\":[");
    for (size_t i = 0; i < std::size(s.columnX); ++i) {
        if (i != 0) {
            *p++ = ',';
        }
        p = Put(p, static_cast<long>(s.columnX[i]));
    }
    *p++ = ']';
    STATE_FIELDS_AFTER_COLUMNS(FIELD)
#undef FIELD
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
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
    }
    nlohmann::ordered_json j;
    j["rows"] = rows;
    j["cursor"] = {pc::machine.cursorRow, pc::machine.cursorColumn};
    return j;
}
