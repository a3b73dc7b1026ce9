// The window's input path from the fuzzer: desktop key presses, text,
// motion and buttons go through the key translation into the input feed,
// which hands them to the machine at frame starts and key waits and records
// a demo. Played back by the script player, the demo must give the game the
// same mouse x, buttons and key bytes at every moment it reads them.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "game_reading.h"
#include "hosts/common/input/script.h"
#include "hosts/common/input/script_player.h"
#include "hosts/window/input_feed.h"
#include "hosts/window/keyboard.h"
#include "hosts/common/session/recorder.h"
#include "hosts/common/session/virtual_clock.h"
#include "platform/machine.h"

namespace {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
    uint32_t Long() { return Word() | static_cast<uint32_t>(Word()) << 16; }
    double Real()
    {
        uint64_t bits = Long() | static_cast<uint64_t>(Long()) << 32;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Keys worth pressing: every kind the translation knows, and a few it does not.
constexpr SDL_Keycode kSyms[] = {
    SDLK_ESCAPE, SDLK_RETURN, SDLK_KP_ENTER, SDLK_BACKSPACE, SDLK_TAB,   SDLK_F1,    SDLK_F5,
    SDLK_F10,    SDLK_F11,    SDLK_F12,      SDLK_HOME,      SDLK_UP,    SDLK_PAGEUP, SDLK_LEFT,
    SDLK_RIGHT,  SDLK_END,    SDLK_DOWN,     SDLK_PAGEDOWN,  SDLK_INSERT, SDLK_DELETE, SDLK_KP_7,
    SDLK_KP_8,   SDLK_KP_0,   SDLK_KP_PERIOD, SDLK_a,        SDLK_c,     SDLK_m,     SDLK_z,
    SDLK_0,      SDLK_5,      SDLK_MINUS,    SDLK_EQUALS,    SDLK_PAUSE, SDLK_SPACE, SDLK_LSHIFT,
};
constexpr SDL_Scancode kScancodes[] = {
    SDL_SCANCODE_A, SDL_SCANCODE_M, SDL_SCANCODE_Z, SDL_SCANCODE_1,     SDL_SCANCODE_0,
    SDL_SCANCODE_MINUS, SDL_SCANCODE_EQUALS, SDL_SCANCODE_PAUSE, SDL_SCANCODE_SPACE, SDL_SCANCODE_UNKNOWN,
};

SDL_Keysym KeyPress(Bytes& in)
{
    SDL_Keysym key{};
    const uint8_t choice = in.Byte();
    key.sym = choice < 200 ? kSyms[choice % std::size(kSyms)] : static_cast<SDL_Keycode>(in.Long());
    const uint8_t scan = in.Byte();
    key.scancode = scan < 200 ? kScancodes[scan % std::size(kScancodes)] : static_cast<SDL_Scancode>(scan);
    key.mod = in.Word();
    return key;
}

std::string Describe(const Reading& r)
{
    std::ostringstream s;
    s << "x=" << r.x << " buttons=" << r.buttons << " keys=";
    for (uint8_t k : r.keys) {
        s << int{k} << ' ';
    }
    return s.str();
}

// What the game did, for the playback to do again.
struct Step {
    enum class Kind { Frame, GameSetsPointer };
    Kind kind;
    uint32_t value; // the frame, or the x the game put the pointer at
};

class NoHost : public VirtualClockHost {
public:
    void AwaitInput() override {}
    uint32_t TimeOfDay() override { return 0; }
};

void BootMachine()
{
    static NoHost host;
    pc::Boot(&host, pc::kDefaultHeapBytes);
    pc::machine.SetPointer(100, 165); // where start-up leaves it
}

// Applies one thing the player's hand does. Returns false for a byte that
// means "the game's next moment" instead.
bool Hand(Bytes& in, InputFeed& feed)
{
    switch (in.Byte() % 8) {
    case 0: {
        const uint8_t how = in.Byte();
        if (how < 16) { // anything a desktop might send, however wild
            feed.MoveBy(in.Real(), in.Real());
        } else {
            feed.MoveBy(static_cast<int16_t>(in.Word()) / 16.0, static_cast<int16_t>(in.Word()) / 16.0);
        }
        return true;
    }
    case 1:
        feed.PointAt(GamePoint{static_cast<int16_t>(in.Word()), static_cast<int16_t>(in.Word())});
        return true;
    case 2: {
        const uint8_t b = in.Byte();
        feed.SetButton(static_cast<uint16_t>(1u << (b % 3)), (b & 0x80) != 0);
        return true;
    }
    case 3:
        feed.ReleaseButtons();
        return true;
    case 4:
    case 5: {
        const SDL_Keysym key = KeyPress(in);
        const KeyAction action = TranslateKeyDown(key, (in.Byte() & 1) != 0);
        if (action.kind == KeyAction::Kind::Type) {
            feed.Type(action.key);
        }
        return true;
    }
    case 6: {
        std::string text;
        for (uint8_t n = in.Byte() % 8; n > 0; --n) {
            text.push_back(static_cast<char>(in.Byte()));
        }
        for (uint8_t code : TranslateText(text)) {
            feed.Type(KeyStroke{false, code});
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192) {
        return -1;
    }
    Bytes in(data, size);
    const std::string path = ScratchDir() + "/demo.txt";
    std::vector<Step> steps;
    std::vector<Reading> live;
    uint32_t frame = 0;
    {
        Recorder recorder;
        std::string error;
        if (!recorder.Open(path, error)) {
            Fail("cannot record", error);
        }
        recorder.Seed(1);
        InputFeed feed(&recorder);
        BootMachine();

        // The title waits until a key comes.
        while (true) {
            if (in.Empty() && !feed.KeysPending()) {
                feed.Type(KeyStroke{false, ' '});
            }
            if (!in.Empty() && Hand(in, feed)) {
                continue;
            }
            feed.DeliverForKeyWait(0, pc::machine);
            if (pc::machine.keys.count != 0) {
                live.push_back(ReadAll());
                break;
            }
        }
        // Frames, with the game moving the pointer now and then (a throw).
        while (!in.Empty()) {
            if (Hand(in, feed)) {
                continue;
            }
            const uint8_t what = in.Byte();
            if (what < 64) {
                pc::machine.SetPointer(what * 5, 165);
                steps.push_back(Step{Step::Kind::GameSetsPointer, what * 5u});
            } else {
                ++frame;
                feed.Deliver(frame, pc::machine);
                live.push_back(ReadAll());
                steps.push_back(Step{Step::Kind::Frame, frame});
            }
        }
        // The game-over message waits for a key, if a frame was played.
        if (frame > 0) {
            if (!feed.KeysPending()) {
                feed.Type(KeyStroke{false, 13});
            }
            feed.DeliverForKeyWait(frame, pc::machine);
            live.push_back(ReadAll());
        }
    }

    std::ifstream file(path, std::ios::binary);
    std::stringstream demoText;
    demoText << file.rdbuf();
    const std::string demo = demoText.str();
    Script script;
    std::string error;
    if (!ParseScript(demo, script, error)) {
        Fail("the demo does not read back: " + error, demo);
    }
    BootMachine();
    ScriptPlayer player;
    player.Load(script);
    size_t moment = 0;
    auto expect = [&](bool keysOnly) {
        Reading replayed = ReadAll();
        const Reading& was = live[moment];
        if (keysOnly ? replayed.keys != was.keys : !(replayed == was)) {
            Fail("moment " + std::to_string(moment) + " plays back as " + Describe(replayed) + " for " +
                     Describe(was),
                 demo);
        }
        ++moment;
    };
    if (!player.KeyWanted()) {
        Fail("the title's key is not in the demo", demo);
    }
    expect(false);
    for (const Step& step : steps) {
        if (step.kind == Step::Kind::GameSetsPointer) {
            pc::machine.SetPointer(static_cast<int>(step.value), 165);
        } else {
            player.FrameStarted(step.value);
            expect(false);
        }
    }
    if (frame > 0) {
        // After the game-over key nothing reads the mouse any more.
        if (!player.KeyWanted()) {
            Fail("the game-over key is not in the demo", demo);
        }
        expect(true);
    }
    return 0;
}
