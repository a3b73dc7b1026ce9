// The DOS test program reads its replay through the model PC's input rules,
// as the script player does: one script through both must deliver the same
// keys, pointer and buttons at every moment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/common/input/script_player.h"
#include "hosts/dos/replay_input.h"
#include "hosts/dos/replay_records.h"
#include "test_support.h"

namespace {

struct Delivered {
    uint32_t moment; // the frame, or 1000 + n for the n-th key wait
    uint16_t x;
    uint16_t y;
    uint16_t buttons;
    std::vector<uint8_t> keys;
    bool operator==(const Delivered&) const = default;
};

// A program's shape: the title waits for a key, `frames` frames read the
// mouse (and the keys every third frame, so the buffer can fill), then the
// game-over message waits for keys until the script has none left.
template <class Input>
std::vector<Delivered> RunProgram(Input& in, uint32_t frames)
{
    std::vector<Delivered> out;
    auto read = [&](uint32_t moment, bool keys) {
        Delivered d{moment, in.X(), in.Y(), in.Buttons(), {}};
        while (keys && in.KeyCount() != 0) {
            d.keys.push_back(in.TakeKey());
        }
        out.push_back(d);
    };
    uint32_t waits = 0;
    while (in.KeyCount() == 0 && in.KeyWanted()) {
    }
    read(1000 + waits++, true);
    for (uint32_t frame = 1; frame <= frames; ++frame) {
        in.FrameStarted(frame);
        read(frame, frame % 3 == 0);
    }
    while (in.KeyCount() != 0 || in.KeyWanted()) {
        read(1000 + waits++, true);
    }
    return out;
}

// The hosts' path: the script player into the model PC.
struct HostInput {
    ScriptPlayer player;
    uint16_t X() const { return pc::machine.mouseX; }
    uint16_t Y() const { return pc::machine.mouseY; }
    uint16_t Buttons() const { return pc::machine.mouseButtons; }
    size_t KeyCount() const { return pc::machine.keys.count; }
    uint8_t TakeKey() { return pc::machine.keys.Take(); }
    bool KeyWanted() { return player.KeyWanted(); }
    void FrameStarted(uint32_t frame) { player.FrameStarted(frame); }
};

// The DOS test program's path: its records through its own input.
struct RecordLines {
    const std::vector<replay::Line>* lines;
    size_t next = 0;
    replay::Line ReadLine() { return (*lines)[next++]; }
};
struct DosInput {
    RecordLines source;
    replay::ReplayInput<RecordLines> input;
    uint16_t X() const { return input.pointerX; }
    uint16_t Y() const { return input.pointerY; }
    uint16_t Buttons() const { return input.buttons; }
    size_t KeyCount() const { return input.keys.count; }
    uint8_t TakeKey() { return input.keys.Take(); }
    bool KeyWanted() { return input.KeyWanted(); }
    void FrameStarted(uint32_t frame) { input.FrameStarted(frame); }
};

TEST(InputRules, TheDosTestProgramDeliversWhatTheScriptPlayerDelivers)
{
    // Seventy keys in one line, then 63 and an extended key that does not fit.
    std::string full = "0 key space\n1 key";
    for (int i = 0; i < 70; ++i) {
        full += " a";
    }
    full += "\n2 key";
    for (int i = 0; i < 63; ++i) {
        full += " b";
    }
    full += " up\n";
    struct Case {
        const char* what;
        std::string script;
        uint32_t frames;
    };
    const Case cases[] = {
        {"a game: keys, moves, clicks, a pointer far off the screen",
         "0 key space\n3 mouse 10 20\n5 buttons 1\n6 buttons 0\n7 key left esc\n9 mouse -50\n12 mouse 400 900\n"
         "20 key 0:59 f12\n",
         24},
        {"the title's key typed ahead of its frame", "5 mouse 7\n8 key enter\n11 key a\n", 14},
        {"a full buffer loses keys, an extended one whole", full, 6},
        {"keys after the last frame come at the game-over wait", "0 key space\n2 mouse 300\n40 key y\n41 key n esc\n", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script script;
        std::string error;
        ASSERT_TRUE(ParseScript(c.script, script, error)) << error;

        BootForTest();
        HostInput host;
        host.player.Load(script);
        const std::vector<Delivered> viaHost = RunProgram(host, c.frames);

        ReplayRecords records;
        ASSERT_TRUE(ReplayFromScript(script, 1, 0, 0, records, error)) << error;
        DosInput dos{RecordLines{&records.lines}, {}};
        dos.input.Begin(&dos.source, records.header.lineCount, records.keyLines.data(), records.header.keyLineCount,
                        records.strokes.data());
        const std::vector<Delivered> viaDos = RunProgram(dos, c.frames);

        ASSERT_EQ(viaDos.size(), viaHost.size());
        for (size_t i = 0; i < viaHost.size(); ++i) {
            EXPECT_EQ(viaDos[i], viaHost[i]) << "at moment " << viaHost[i].moment;
        }
        EXPECT_GT(viaHost.size(), c.frames);
    }
}

} // namespace
