// Digests of a run, so that any build (the native hosts, the page, a DOS
// build's logs turned into lines) can be checked against a recorded game
// without keeping its pictures.
//
// A digest is FNV-1a 64 (offset basis 0xcbf29ce484222325, prime
// 0x100000001b3) over a fixed byte layout:
//   state    the game state's fields in the order of kStateFieldNames (the
//            order of GameState, ColumnX as its seven entries), each as a
//            32-bit little-endian two's-complement integer (signed fields
//            sign-extended): 47 x 4 bytes;
//   picture  the 64 000 bytes of display memory of the 320x200 mode (palette
//            indices, row after row);
//   dac      the 256 DAC entries as 768 bytes r, g, b (6-bit values);
//   text     the 80x25 text screen as 4000 bytes character, attribute.
//
// A digest file is text, one record a line ('#' starts a comment):
//   frame F state H picture H dac H values V1 V2 ... V47
//       at the end of frame F: every N-th frame (kDefaultDigestEvery unless
//       asked) and the last one; H as 16 lower-case hex digits, the values
//       in the state's order (they let a mismatch name its fields; a runner
//       may leave them out). A runner that keeps no pixels (the verifier)
//       leaves picture and dac out; what a line leaves out is not compared.
//   end frame F exit C text H
//       the program ended after F frames with exit code C, the text screen
//       as it left it (text may be left out)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/state.h"
#include "game/state_fields.h"
#include "platform/pc.h"

// Frames between two digest lines when a run names no interval.
constexpr uint32_t kDefaultDigestEvery = 500;

// The state's numbers in their order: each field's name, the columns as
// ColumnX[0] .. ColumnX[6] (kStateFieldCount comes with the field list).
extern const std::array<std::string, kStateFieldCount> kStateFieldNames;

// The place of a field among them (kStateFieldCount for none).
constexpr size_t StateFieldIndex(std::string_view wanted)
{
    size_t i = 0;
    size_t found = kStateFieldCount;
#define STATE_FIELD_AT(member)                               \
    if (found == kStateFieldCount && wanted == #member) {    \
        found = i;                                           \
    }                                                        \
    ++i;
#define STATE_ARRAY_AT(member, key) i += stateFields::kValues<decltype(GameState::member)>;
    GAME_STATE_FIELDS(STATE_FIELD_AT, STATE_ARRAY_AT)
#undef STATE_FIELD_AT
#undef STATE_ARRAY_AT
    return found;
}
constexpr size_t kStateLevelField = StateFieldIndex("level");
constexpr size_t kStateScoreField = StateFieldIndex("score");
static_assert(kStateLevelField < kStateFieldCount && kStateScoreField < kStateFieldCount);

uint64_t Fnv1a64(const uint8_t* data, size_t size, uint64_t hash = 0xcbf29ce484222325ull);

// The state's fields as numbers, in the order of kStateFieldNames.
std::array<int32_t, kStateFieldCount> StateValues(const GameState& state);
uint64_t StateDigest(const std::array<int32_t, kStateFieldCount>& values);
uint64_t PictureDigest(const uint8_t* displayMemory); // 64 000 bytes
using DacEntries = std::array<std::array<uint8_t, 3>, 256>;
uint64_t DacDigest(const DacEntries& dac);

// What a run shows, for its digests: the 64 000 bytes of display memory and
// the DAC, or nothing (nullptr) for a runner that keeps no pixels.
struct ShownScreen {
    const uint8_t* picture = nullptr;
    const DacEntries* dac = nullptr;
};

// The lines themselves, for a runner or a converter of another build's logs
// that has the state's values and what was shown.
std::string DigestCheckpointLine(uint32_t frame, const std::array<int32_t, kStateFieldCount>& values,
                                 ShownScreen shown);
std::string DigestEndLine(uint32_t frame, int exitCode, std::optional<uint64_t> textDigest);

// The values from a state line as the headless host writes it (--state):
// false with the name of a field that is missing or not an integer.
bool StateValuesFromJson(const nlohmann::json& state, std::array<int32_t, kStateFieldCount>& values,
                         std::string& error);

// Writes the lines of a run as its frames end: call FrameEnded after every
// frame and ProgramEnding once; each returns the text to append. `shown` is
// what the run shows (the model PC's vgaMemory and machine.dac), read at the
// end of each frame.
class DigestRecorder {
public:
    DigestRecorder() = default;
    DigestRecorder(uint32_t every, ShownScreen shown);

    static std::string Header();
    std::string FrameEnded(uint32_t frame);
    std::string ProgramEnding(int exitCode);

private:
    uint32_t every_ = kDefaultDigestEvery;
    ShownScreen shown_;
    uint32_t lastFrame_ = 0;
    bool lastWritten_ = true;
    // The end of the last frame, kept until the next one ends: the program
    // may end after it (the game-over message draws over the picture).
    GameState state_{};
    std::vector<uint8_t> picture_;
    DacEntries dac_{};
};

// A digest file read back.
struct DigestCheckpoint {
    uint32_t frame = 0;
    uint64_t state = 0;
    std::optional<uint64_t> picture; // none: the runner keeps no pixels
    std::optional<uint64_t> dac;
    std::vector<int32_t> values; // empty when the runner left them out
};

struct DigestEnd {
    uint32_t frame = 0;
    int exitCode = 0;
    std::optional<uint64_t> text;
};

struct Digests {
    std::vector<DigestCheckpoint> checkpoints;
    std::optional<DigestEnd> end; // none: the run did not finish
};

bool ParseDigests(const std::string& text, Digests& digests, std::string& error);

// The first difference of a run from what was expected, as a line naming
// the checkpoint and what differs there (state fields by name, picture, dac,
// exit code); "" when they agree.
std::string CompareDigests(const Digests& expected, const Digests& actual);
