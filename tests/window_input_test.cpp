// The window's input as the game gets it: held until a frame starts or a
// key is awaited, recorded as a demo, and the demo played back by the
// script player gives the game the same input at the same moments.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "hosts/common/input/script.h"
#include "hosts/common/input/script_player.h"
#include "hosts/window/input_feed.h"
#include "hosts/window/keyboard.h"
#include "hosts/common/session/recorder.h"
#include "platform/machine.h"
#include "game_reading.h"
#include "test_support.h"

namespace {

std::string RecordingPath(const std::string& name)
{
    return TempDir(name) + "/demo.txt";
}

TEST(WindowInputFeed, RecordsOnlyWhatTheGameWouldReadDifferently)
{
    BootForTest();
    pc::machine.SetPointer(100, 165);
    const std::string path = RecordingPath("feed-lines");
    Recorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Open(path, error)) << error;
    InputFeed feed(&recorder);
    recorder.Seed(42);

    feed.Type(KeyStroke{false, ' '});
    feed.Deliver(0, pc::machine); // the title's key
    feed.Deliver(1, pc::machine); // nothing new: no line
    for (int i = 0; i < 3; ++i) {  // 0.4 px a frame: whole pixels only, the rest kept
        feed.MoveBy(0.4, 0.0);
        feed.Deliver(2 + i, pc::machine);
    }
    EXPECT_EQ(pc::machine.mouseX, 101);
    feed.SetButton(1, true); // a click shorter than a frame is read once
    feed.SetButton(1, false);
    feed.Deliver(5, pc::machine);
    EXPECT_EQ(pc::machine.mouseButtons, 1);
    feed.Deliver(6, pc::machine);
    EXPECT_EQ(pc::machine.mouseButtons, 0);
    feed.PointAt(GamePoint{-40, 900}); // clamped by the driver, recorded as read
    feed.Deliver(7, pc::machine);
    feed.MoveBy(-3, 0); // already at the edge: nothing changes, no line
    feed.Deliver(8, pc::machine);
    feed.Type(KeyStroke{true, 0x48});
    feed.Type(KeyStroke{false, pc::kEscKey});
    feed.Deliver(9, pc::machine);
    recorder.Close();

    EXPECT_EQ(ReadFile(path), "seed 42\n"
                              "0 key space\n"
                              "4 mouse 101\n"
                              "5 buttons 1\n"
                              "6 buttons 0\n"
                              "7 mouse 0\n"
                              "9 key up esc\n");
}

// A run of frames with the player's hand doing things at odd moments and the
// game moving the pointer itself (as a throw does); then the recording played
// back by the script player must give the same reading at every moment.
TEST(WindowInputFeed, RecordingPlayedBackGivesTheSameReadings)
{
    struct Step {
        uint32_t frame;
        std::function<void(InputFeed&)> hand;
        bool gameSetsPointer; // SetMousePosition(playerX, playerY) during the frame
    };
    const std::vector<Step> steps = {
        {1, [](InputFeed& f) { f.MoveBy(2.5, 1.0); }, false},
        {2, [](InputFeed& f) { f.MoveBy(2.5, 0.0); f.SetButton(1, true); }, true},
        {3, [](InputFeed&) {}, true},
        {4, [](InputFeed& f) { f.SetButton(1, false); f.MoveBy(-7.0, 0.0); }, false},
        {5, [](InputFeed& f) { f.Type(KeyStroke{false, 'a'}); f.SetButton(2, true); f.SetButton(4, true); }, false},
        {6, [](InputFeed& f) { f.ReleaseButtons(); f.MoveBy(500.0, 0.0); }, false},
        {9, [](InputFeed& f) { f.MoveBy(-0.75, 0.0); f.Type(KeyStroke{true, 0x3B}); }, false},
        {10, [](InputFeed& f) { f.MoveBy(-0.75, 0.0); }, true},
        {11, [](InputFeed& f) { f.Type(KeyStroke{false, pc::kEscKey}); f.Type(KeyStroke{false, 'x'}); }, false},
    };
    const uint32_t lastFrame = 12;
    auto gameMovesPointer = [] { pc::machine.SetPointer(150, 165); };

    // In the window.
    BootForTest();
    pc::machine.SetPointer(100, 165);
    const std::string path = RecordingPath("feed-replay");
    std::vector<Reading> live;
    {
        Recorder recorder;
        std::string error;
        ASSERT_TRUE(recorder.Open(path, error)) << error;
        recorder.Seed(7);
        InputFeed feed(&recorder);
        feed.PointAt(GamePoint{60, 100}); // at the title, with the key
        feed.Type(KeyStroke{true, 0x50});
        feed.DeliverForKeyWait(0, pc::machine);
        live.push_back(ReadAll());
        size_t next = 0;
        for (uint32_t frame = 1; frame <= lastFrame; ++frame) {
            feed.Deliver(frame, pc::machine);
            live.push_back(ReadAll());
            if (next < steps.size() && steps[next].frame == frame) {
                steps[next].hand(feed);
                if (steps[next].gameSetsPointer) {
                    gameMovesPointer();
                }
                ++next;
            }
        }
        feed.Type(KeyStroke{false, 13}); // the game-over message's key
        feed.DeliverForKeyWait(lastFrame, pc::machine);
        live.push_back(ReadAll());
    }

    // Played back.
    Script script;
    std::string error;
    ASSERT_TRUE(ParseScript(ReadFile(path), script, error)) << error;
    ASSERT_EQ(script.seed, 7u);
    BootForTest();
    pc::machine.SetPointer(100, 165);
    ScriptPlayer player;
    player.Load(script);
    std::vector<Reading> replayed;
    ASSERT_TRUE(player.KeyWanted());
    replayed.push_back(ReadAll());
    size_t next = 0;
    for (uint32_t frame = 1; frame <= lastFrame; ++frame) {
        player.FrameStarted(frame);
        replayed.push_back(ReadAll());
        if (next < steps.size() && steps[next].frame == frame) {
            if (steps[next].gameSetsPointer) {
                gameMovesPointer();
            }
            ++next;
        }
    }
    ASSERT_TRUE(player.KeyWanted());
    replayed.push_back(ReadAll());

    ASSERT_EQ(replayed.size(), live.size());
    for (size_t i = 0; i < live.size(); ++i) {
        EXPECT_EQ(replayed[i].x, live[i].x) << "moment " << i << "\n" << ReadFile(path);
        EXPECT_EQ(replayed[i].buttons, live[i].buttons) << "moment " << i;
        EXPECT_EQ(replayed[i].keys, live[i].keys) << "moment " << i;
    }
}

SDL_Keysym Key(SDL_Keycode sym, Uint16 mod = KMOD_NONE, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN)
{
    SDL_Keysym k{};
    k.sym = sym;
    k.mod = mod;
    k.scancode = scancode;
    return k;
}

// Extended keys that have no name in scripts, pressed when the keyboard
// buffer has one place left: live, each is lost whole; the recording must
// replay them the same way, not as a 0 that fits and a scan code that is lost.
TEST(WindowInputFeed, UnnamedExtendedKeysReplayWholeIntoAnAlmostFullBuffer)
{
    const SDL_Keysym presses[] = {
        Key(SDLK_x, KMOD_LALT, SDL_SCANCODE_X),  // Alt+X
        Key(SDLK_F2, KMOD_LSHIFT),               // Shift+F2
        Key(SDLK_F5, KMOD_LCTRL),                // Ctrl+F5
        Key(SDLK_RIGHT, KMOD_LCTRL),             // Ctrl+Right
        Key(SDLK_TAB, KMOD_LSHIFT),              // Shift+Tab
    };
    for (const SDL_Keysym& press : presses) {
        const KeyAction action = TranslateKeyDown(press, false);
        ASSERT_EQ(action.kind, KeyAction::Kind::Type);
        ASSERT_TRUE(action.key.extended);
        SCOPED_TRACE(KeyStrokeName(action.key));
        const std::string path = RecordingPath("feed-full");

        BootForTest();
        Reading live;
        {
            Recorder recorder;
            std::string error;
            ASSERT_TRUE(recorder.Open(path, error)) << error;
            InputFeed feed(&recorder);
            for (size_t i = 0; i + 1 < pc::Machine::kKeyBufferSize; ++i) {
                feed.Type(KeyStroke{false, 'a'});
            }
            feed.Type(action.key);
            feed.Type(KeyStroke{false, 'b'}); // fits in the last place
            feed.Deliver(1, pc::machine);
            live = ReadAll();
        }
        ASSERT_EQ(live.keys.size(), pc::Machine::kKeyBufferSize);
        EXPECT_EQ(live.keys.back(), 'b');

        Script script;
        std::string error;
        ASSERT_TRUE(ParseScript(ReadFile(path), script, error)) << error;
        BootForTest();
        ScriptPlayer player;
        player.Load(script);
        player.FrameStarted(1);
        EXPECT_EQ(ReadAll(), live) << ReadFile(path);
    }
}

// However far the desktop says the mouse went, the pointer ends at an edge
// of the screen (the held motion used to overflow an int and stick at 0).
TEST(WindowInputFeed, HugeMotionEndsAtTheEdgeOfTheScreen)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<double> moves;
        uint16_t x;
        uint16_t y;
    };
    const Case cases[] = {
        {{3e9}, 319, 199},
        {{1e300}, 319, 199},
        {{-1e300}, 0, 0},
        {{inf}, 319, 199},
        {{-inf}, 0, 0},
        {{inf, -inf}, 0, 0},             // the last bound reached wins
        {{std::nan("")}, 100, 100},      // no motion at all
        {{2e9, 2e9, 2e9, 2e9}, 319, 199}, // adds up past an int
        {{-2.5e9, -2.5e9}, 0, 0},
    };
    for (const Case& c : cases) {
        BootForTest();
        pc::machine.SetPointer(100, 100);
        InputFeed feed;
        for (double dx : c.moves) {
            feed.MoveBy(dx, dx);
        }
        feed.Deliver(1, pc::machine);
        EXPECT_EQ(pc::machine.mouseX, c.x) << c.moves.front();
        EXPECT_EQ(pc::machine.mouseY, c.y) << c.moves.front();
    }
}

TEST(WindowKeyboard, KeysReachTheGameAsADosProgramReadsThem)
{
    using Kind = KeyAction::Kind;
    struct Case {
        const char* what;
        SDL_Keysym key;
        Kind kind;
        bool extended;
        uint8_t code;
    };
    const Case cases[] = {
        {"Esc", Key(SDLK_ESCAPE), Kind::Type, false, pc::kEscKey},
        {"Enter", Key(SDLK_RETURN), Kind::Type, false, 13},
        {"keypad Enter", Key(SDLK_KP_ENTER), Kind::Type, false, 13},
        {"Backspace", Key(SDLK_BACKSPACE), Kind::Type, false, 8},
        {"Tab", Key(SDLK_TAB), Kind::Type, false, 9},
        {"Shift+Tab", Key(SDLK_TAB, KMOD_LSHIFT), Kind::Type, true, 0x0F},
        {"Up", Key(SDLK_UP), Kind::Type, true, 0x48},
        {"Down", Key(SDLK_DOWN), Kind::Type, true, 0x50},
        {"Left", Key(SDLK_LEFT), Kind::Type, true, 0x4B},
        {"Right", Key(SDLK_RIGHT), Kind::Type, true, 0x4D},
        {"Home", Key(SDLK_HOME), Kind::Type, true, 0x47},
        {"End", Key(SDLK_END), Kind::Type, true, 0x4F},
        {"PgUp", Key(SDLK_PAGEUP), Kind::Type, true, 0x49},
        {"PgDn", Key(SDLK_PAGEDOWN), Kind::Type, true, 0x51},
        {"Ins", Key(SDLK_INSERT), Kind::Type, true, 0x52},
        {"Del", Key(SDLK_DELETE), Kind::Type, true, 0x53},
        {"Ctrl+Left", Key(SDLK_LEFT, KMOD_LCTRL), Kind::Type, true, 0x73},
        {"keypad 8, Num Lock off", Key(SDLK_KP_8), Kind::Type, true, 0x48},
        {"keypad 8, Num Lock on (comes as text)", Key(SDLK_KP_8, KMOD_NUM), Kind::None, false, 0},
        {"F1", Key(SDLK_F1), Kind::Type, true, 0x3B},
        {"F10", Key(SDLK_F10), Kind::Type, true, 0x44},
        {"Shift+F1", Key(SDLK_F1, KMOD_RSHIFT), Kind::Type, true, 0x54},
        {"Ctrl+F10 (the window's: frees the mouse)", Key(SDLK_F10, KMOD_LCTRL), Kind::ReleaseMouse, false, 0},
        {"Ctrl+F9", Key(SDLK_F9, KMOD_LCTRL), Kind::Type, true, 0x66},
        {"Alt+F1", Key(SDLK_F1, KMOD_LALT), Kind::Type, true, 0x68},
        {"Ctrl+A", Key(SDLK_a, KMOD_LCTRL, SDL_SCANCODE_A), Kind::Type, false, 1},
        {"Ctrl+Z", Key(SDLK_z, KMOD_RCTRL, SDL_SCANCODE_Z), Kind::Type, false, 26},
        {"Alt+Q", Key(SDLK_q, KMOD_LALT, SDL_SCANCODE_Q), Kind::Type, true, 0x10},
        {"Alt+M", Key(SDLK_m, KMOD_LALT, SDL_SCANCODE_M), Kind::Type, true, 0x32},
        {"Alt+0", Key(SDLK_0, KMOD_LALT, SDL_SCANCODE_0), Kind::Type, true, 0x81},
        {"a letter (comes as text)", Key(SDLK_a, KMOD_NONE, SDL_SCANCODE_A), Kind::None, false, 0},
        {"AltGr+Q (a character on many layouts)", Key(SDLK_q, KMOD_RALT, SDL_SCANCODE_Q), Kind::None, false, 0},
        {"Ctrl+C", Key(SDLK_c, KMOD_LCTRL, SDL_SCANCODE_C), Kind::Break, false, 0},
        {"Ctrl+Break", Key(SDLK_PAUSE, KMOD_RCTRL, SDL_SCANCODE_PAUSE), Kind::Break, false, 0},
        {"F11", Key(SDLK_F11), Kind::ToggleFullscreen, false, 0},
        {"Alt+Enter", Key(SDLK_RETURN, KMOD_LALT), Kind::ToggleFullscreen, false, 0},
        {"F12", Key(SDLK_F12), Kind::Screenshot, false, 0},
    };
    for (const Case& c : cases) {
        const KeyAction action = TranslateKeyDown(c.key, false);
        EXPECT_EQ(action.kind, c.kind) << c.what;
        if (c.kind == Kind::Type) {
            EXPECT_EQ(action.key.extended, c.extended) << c.what;
            EXPECT_EQ(action.key.code, c.code) << c.what;
        }
    }
    // Held down, a key types again; the window's own keys act once.
    EXPECT_EQ(TranslateKeyDown(Key(SDLK_UP), true).kind, Kind::Type);
    EXPECT_EQ(TranslateKeyDown(Key(SDLK_F11), true).kind, Kind::None);
    EXPECT_EQ(TranslateKeyDown(Key(SDLK_F12), true).kind, Kind::None);
    // Alt+letter's text ("q") is not typed as well.
    EXPECT_TRUE(TranslateKeyDown(Key(SDLK_q, KMOD_LALT, SDL_SCANCODE_Q), false).swallowText);
}

TEST(WindowKeyboard, TextBecomesCodesOfThePcCodePage)
{
    struct Case {
        const char* utf8;
        std::vector<uint8_t> codes;
    };
    const Case cases[] = {
        {"a", {97}},
        {"Z", {90}},
        {" ", {32}},
        {"~", {126}},
        {"\xC3\xA9", {130}},            // e acute
        {"\xC3\xA4\xC3\xB6", {132, 148}}, // a and o umlaut
        {"\xC2\xA3", {156}},            // pound sign
        {"\xE2\x82\xAC", {}},           // the euro sign is not in the code page
        {"a\xE2\x82\xAC" "b", {97, 98}},
        {"\t\x7F", {}},                 // control codes come as key presses
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TranslateText(c.utf8), c.codes) << c.utf8;
    }
}

} // namespace
