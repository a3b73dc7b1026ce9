// The window build played as a player would: the real program in a real
// window on a virtual X server, driven with xdotool, its picture read back
// from the X screen and its demos played back by the headless host.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "assets/pictures.h"
#include "hosts/common/exit_codes.h"
#include "hosts/common/output/display_image.h"
#include "hosts/common/record/hall.h"
#include "hosts/window/host_screens.h"
#include "hosts/window/game_icon.h"
#include "hosts/window/preferences.h"
#include "../test_support.h"
#include "x_session.h"

using namespace std::chrono_literals;

namespace {

const char* const kTitle = "Brodenhaim Raider";

// The logged states with what only the window adds left out.
std::vector<nlohmann::json> StatesOnly(std::vector<nlohmann::json> frames)
{
    for (auto& f : frames) {
        f.erase("shownNs");
        f.erase("pictures");
    }
    return frames;
}

// Which of the pictures (numbered from 1) the window showed, 0 if none.
size_t FindPicture(const std::vector<GamePicture>& pictures, const GamePicture& shown)
{
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (pictures[i] == shown) {
            return i + 1;
        }
    }
    return 0;
}

class WindowE2E : public testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) {
            GTEST_SKIP() << "needs Xvfb and xdotool (scripts/test.sh installs them)";
        }
        std::string error;
        ASSERT_TRUE(x_.Start(error)) << error;
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir_ = TempDir(name);
    }

    void TearDown() override
    {
        if (!HasFailure() && !dir_.empty()) {
            std::filesystem::remove_all(dir_);
        }
    }

    // Starts the game and waits for its window. The game is not kept
    // unless the test asks for it (--keep): a kept game among the ten best
    // asks for a name after the credits.
    Window StartGame(const std::vector<std::string>& given,
                     const std::vector<std::pair<std::string, std::string>>& environment = {},
                     const std::vector<int>& closed = {})
    {
        std::string error;
        std::vector<std::string> args = given;
        if (std::find(args.begin(), args.end(), "--keep") == args.end()) {
            args.insert(args.begin(), "--no-keep");
        }
        EXPECT_TRUE(game_.Start(x_, dir_, args, error, environment, closed)) << error;
        std::optional<Window> window = x_.FindWindow(kTitle, 30s);
        EXPECT_TRUE(window.has_value()) << "no window; stderr: " << game_.Stderr();
        return window.value_or(0);
    }

    std::vector<nlohmann::json> Frames() const { return ReadFrameLog(dir_ + "/frames.jsonl"); }

    // Waits until the last frame logged satisfies `condition`.
    bool WaitForFrame(const std::function<bool(const nlohmann::json&)>& condition)
    {
        return WaitFor(
            [&] {
                const auto frames = Frames();
                return !frames.empty() && condition(frames.back());
            },
            20s);
    }

    // Leaves the title with a key, the window focused first.
    void StartPlaying(Window window)
    {
        ASSERT_TRUE(x_.Focus(window)) << "the window never took the focus";
        ASSERT_EQ(x_.Xdotool({"key", "space"}), 0);
        ASSERT_TRUE(WaitForFrame([](const nlohmann::json& f) { return f["frame"] >= 3; })) << game_.Stderr();
    }

    // Esc: the game ends and its credits are written on the terminal; the
    // window shows them until a key, and the program ends with exit code 0.
    void EndWithEsc()
    {
        ASSERT_EQ(x_.Xdotool({"key", "Escape"}), 0);
        ASSERT_TRUE(WaitFor([&] { return game_.TerminalText().find("BRODENHAIM RAIDER") != std::string::npos; },
                            20s))
            << "no credits after Esc; stderr: " << game_.Stderr();
        ASSERT_EQ(x_.Xdotool({"key", "space"}), 0);
        const std::optional<int> exit = game_.WaitForExit(20s);
        ASSERT_TRUE(exit.has_value()) << "still running after the key on the credits";
        EXPECT_EQ(*exit, 0) << game_.Stderr();
    }

    // Plays the demo headless and expects the game that the window's frame
    // log shows, frame for frame; gives the replay's states and pictures.
    struct Replay {
        std::vector<nlohmann::json> states;
        std::vector<GamePicture> pictures;
    };
    Replay ExpectSameGameHeadless(const std::string& demo)
    {
        Replay replay;
        const std::string framesDir = dir_ + "/replay";
        RunResult r = RunGame({"--headless", "--script", demo, "--state", dir_ + "/replay.jsonl", "--frames",
                               framesDir});
        EXPECT_EQ(r.exitCode, pc::kExitNormal) << r.err;
        replay.states = ReadFrameLog(dir_ + "/replay.jsonl");
        for (int i = 1;; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "/%06d.png", i);
            GamePicture p;
            if (!ReadGamePng(framesDir + name, p)) {
                break;
            }
            replay.pictures.push_back(p);
        }
        const std::vector<nlohmann::json> windowStates = StatesOnly(Frames());
        EXPECT_EQ(windowStates.size(), replay.states.size());
        for (size_t i = 0; i < std::min(windowStates.size(), replay.states.size()); ++i) {
            if (windowStates[i] != replay.states[i]) {
                ADD_FAILURE() << "frame " << i + 1 << " differs:\n  window   " << windowStates[i]
                              << "\n  headless " << replay.states[i];
                break;
            }
        }
        return replay;
    }

    // What the window shows now (a failure if it cannot be read).
    GamePicture Look(Window window, const PictureRect& picture)
    {
        std::optional<GamePicture> shown = x_.Sample(window, picture);
        if (!shown) {
            ADD_FAILURE() << "cannot read the window's picture";
            return GamePicture{};
        }
        return *shown;
    }

    // What the window shows once `shows` holds for it (the picture of a
    // logged frame reaches the screen a moment after the log); after a
    // while, what it shows then.
    GamePicture LookUntil(Window window, const PictureRect& picture,
                          const std::function<bool(const GamePicture&)>& shows)
    {
        GamePicture shown;
        WaitFor(
            [&] {
                shown = Look(window, picture);
                return shows(shown);
            },
            10s);
        return shown;
    }

    // The picture is one that the game showed; if not, it is kept as a PNG
    // file in the test's folder for a look.
    void ExpectShownByTheGame(const std::vector<GamePicture>& pictures, const GamePicture& shown,
                              const std::string& what)
    {
        if (FindPicture(pictures, shown) != 0) {
            return;
        }
        std::string name = what;
        std::replace(name.begin(), name.end(), ' ', '-');
        std::string error;
        WritePng(dir_ + "/" + name + ".png", RgbImage{320, 200, shown.rgb}, error);
        ADD_FAILURE() << what << ": not a picture that the game showed (kept as " << dir_ << "/" << name
                      << ".png)";
    }

    XServer x_;
    GameRun game_;
    std::string dir_;
};

// The panel at the right is drawn: after a change of size, the picture is
// drawn again where the old one never was.
bool PanelShown(const GamePicture& shown)
{
    return shown.DiffersIn(GamePicture{}, 240, 0, 80, 200);
}

// The number of the picture shown by each frame's copy to the screen: the
// title is picture 1, and a frame shows one picture more for each drink
// picture.
std::map<size_t, uint32_t> FrameOfPicture(const std::vector<nlohmann::json>& frames)
{
    std::map<size_t, uint32_t> frameOf;
    size_t picture = 1;
    for (const auto& f : frames) {
        picture += f["pictures"].get<size_t>();
        frameOf[picture] = f["frame"].get<uint32_t>();
    }
    return frameOf;
}

// The keys of a demo in the order they were typed, as one line of names.
std::string KeysOf(const std::string& demo)
{
    std::istringstream in(demo);
    std::string line;
    std::string keys;
    const std::regex keyLine("^[0-9]+ key (.*)$");
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, keyLine)) {
            keys += (keys.empty() ? "" : " ") + m[1].str();
        }
    }
    return keys;
}

// The rows that the program writes on its text screen at the end, as the
// headless host's control protocol reports them: the rows above the cursor.
std::string HeadlessCredits()
{
    RunResult r = RunGame({"--headless", "--control"}, "key space\nrun 2\nkey esc\nrun 2\ntext\n");
    EXPECT_EQ(r.exitCode, pc::kExitNormal) << r.err;
    const size_t at = r.out.rfind("ok {");
    EXPECT_NE(at, std::string::npos) << r.out;
    if (at == std::string::npos) {
        return std::string();
    }
    const nlohmann::json text = nlohmann::json::parse(r.out.substr(at + 3), nullptr, false);
    std::string rows;
    for (int i = 0; i < text["cursor"][0].get<int>(); ++i) {
        rows += text["rows"][i].get<std::string>() + "\n";
    }
    return rows;
}

TEST_F(WindowE2E, PlayedWithMouseAndKeysThenEndedWithEscLeavesTheCreditsOnTheTerminal)
{
    const std::string demo = dir_ + "/demo.txt";
    const Window window = StartGame({"--scale", "3", "--record", demo, "--frame-log", dir_ + "/frames.jsonl"});
    ASSERT_NE(window, 0u);
    const PictureRect picture{0, 0, 960, 720};

    // A window of three times 320x240 in the middle of the 1280x1024 screen.
    const PictureRect g = x_.Geometry(window);
    EXPECT_EQ(g.w, 960);
    EXPECT_EQ(g.h, 720);
    EXPECT_EQ(g.x, (1280 - 960) / 2);
    EXPECT_EQ(g.y, (1024 - 720) / 2);

    // The title, and the mouse free while it waits.
    GamePicture title;
    ASSERT_TRUE(WaitFor(
        [&] {
            title = x_.Sample(window, picture).value_or(GamePicture{});
            return title != GamePicture{};
        },
        20s));
    EXPECT_FALSE(x_.PointerGrabbed());

    StartPlaying(window);
    EXPECT_TRUE(WaitFor([&] { return x_.PointerGrabbed(); }, 5s)) << "the mouse is not captured in play";
    const GamePicture standing = Look(window, picture);

    // Relative motion: 150 desktop pixels at 3x are 50 game pixels.
    ASSERT_EQ(x_.Xdotool({"mousemove_relative", "--", "150", "0"}), 0);
    ASSERT_TRUE(WaitForFrame([](const nlohmann::json& f) { return f["playerX"] == 150; }))
        << Frames().back().dump();
    const int playerW = kPlayerSprite1Width;
    const int playerH = kPlayerSprite1Height;
    const GamePicture moved = LookUntil(
        window, picture, [&](const GamePicture& p) { return p.DiffersIn(standing, 150, 165, playerW, playerH); });
    EXPECT_TRUE(moved.DiffersIn(standing, 100, 165, playerW, playerH)) << "the player did not leave x 100";
    EXPECT_TRUE(moved.DiffersIn(standing, 150, 165, playerW, playerH)) << "the player did not reach x 150";

    // A click held: the throw pose.
    ASSERT_EQ(x_.Xdotool({"mousedown", "1"}), 0);
    ASSERT_TRUE(WaitForFrame([](const nlohmann::json& f) { return f["mouseButtons"] == 1; }));
    const GamePicture throwing = LookUntil(window, picture, [&](const GamePicture& p) {
        return p.DiffersIn(moved, 144, 164, kThrowSprite1Width, kThrowSprite1Height);
    });
    ASSERT_EQ(x_.Xdotool({"mouseup", "1"}), 0);
    ASSERT_TRUE(WaitForFrame([](const nlohmann::json& f) { return f["mouseButtons"] == 0; }));
    EXPECT_TRUE(throwing.DiffersIn(moved, 144, 164, kThrowSprite1Width, kThrowSprite1Height));

    // Keys as a DOS program reads them; F12 is the window's own.
    ASSERT_EQ(x_.Xdotool({"key", "--delay", "30", "a", "shift+b", "Return", "BackSpace", "Tab", "Up", "F1",
                          "Delete", "ctrl+a", "F12"}),
              0);
    ASSERT_TRUE(WaitFor([&] { return KeysOf(ReadFile(demo)).find(" 1") != std::string::npos; }, 10s))
        << ReadFile(demo);
    EXPECT_EQ(KeysOf(ReadFile(demo)), "space 97 66 enter backspace tab up f1 del 1");
    ASSERT_TRUE(WaitFor([&] { return game_.Stderr().find("screenshot saved as") != std::string::npos; }, 10s));
    std::smatch shot;
    const std::string err = game_.Stderr();
    // In the pictures folder that the desktop names (here the data folder's,
    // as the test's home names none), with the whole path on the terminal.
    const std::string shots = std::string(std::getenv("HOME")) + "/.local/share/brodenhaim/screenshots/";
    ASSERT_TRUE(std::regex_search(err, shot, std::regex("screenshot saved as (/[^\n]*brodenhaim-[0-9-]+\\.png)\n")))
        << err;
    EXPECT_EQ(shot[1].str().rfind(shots, 0), 0u) << shot[1];
    GamePicture screenshot;
    EXPECT_TRUE(ReadGamePng(shot[1].str(), screenshot)) << shot[1];

    // Esc ends the game: exit 0, the credits on the terminal, not in the output.
    EndWithEsc();
    const std::string credits = HeadlessCredits();
    ASSERT_NE(credits.find("BRODENHAIM RAIDER"), std::string::npos) << credits;
    EXPECT_EQ(game_.TerminalText(), credits);
    EXPECT_EQ(game_.Stdout(), "");
    EXPECT_TRUE(game_.TerminalAsBefore());

    // The demo: seed first; played headless it is the same game, frame for
    // frame, and every picture taken from the X screen is one it showed.
    const std::string recorded = ReadFile(demo);
    EXPECT_TRUE(std::regex_search(recorded, std::regex("^seed [0-9]+\n"))) << recorded;
    const Replay replay = ExpectSameGameHeadless(demo);
    const std::vector<GamePicture>& replayPictures = replay.pictures;
    const std::vector<nlohmann::json>& replayStates = replay.states;
    const std::vector<nlohmann::json> windowFrames = Frames();
    ASSERT_FALSE(replayPictures.empty());
    EXPECT_EQ(title, replayPictures[0]) << "the title on the X screen is not the game's title";
    const auto frameOf = FrameOfPicture(windowFrames);
    struct Shown {
        const char* what;
        const GamePicture& picture;
        std::function<bool(const nlohmann::json&)> state;
    };
    const Shown shown[] = {
        {"the player at 150", moved, [](const nlohmann::json& s) { return s["playerX"] == 150; }},
        {"the throw pose", throwing, [](const nlohmann::json& s) { return s["mouseButtons"] == 1; }},
    };
    for (const Shown& s : shown) {
        const size_t n = FindPicture(replayPictures, s.picture);
        ExpectShownByTheGame(replayPictures, s.picture, s.what);
        if (n == 0) {
            continue;
        }
        ASSERT_TRUE(frameOf.count(n)) << s.what << ": picture " << n;
        EXPECT_TRUE(s.state(replayStates[frameOf.at(n) - 1])) << s.what << ": " << replayStates[frameOf.at(n) - 1];
    }
    ExpectShownByTheGame(replayPictures, screenshot, "f12-screenshot");
}

// The ways of ending the program other than Esc: all end it as Ctrl-Break
// does, with exit code 255, no credits, the terminal as it was.
struct Ending {
    const char* name;
    bool inPlay;
    std::function<void(XServer&, GameRun&, Window)> end;
};

void PrintTo(const Ending& ending, std::ostream* out)
{
    *out << ending.name;
}

class WindowEnding : public WindowE2E, public testing::WithParamInterface<Ending> {};

TEST_P(WindowEnding, EndsAsCtrlBreakDoes)
{
    const Window window = StartGame({"--scale", "2", "--frame-log", dir_ + "/frames.jsonl"});
    ASSERT_NE(window, 0u);
    if (GetParam().inPlay) {
        StartPlaying(window);
    } else {
        ASSERT_TRUE(WaitFor([&] { return x_.Sample(window, {0, 0, 640, 480}).value_or(GamePicture{}) != GamePicture{}; },
                            20s))
            << "no title";
    }
    GetParam().end(x_, game_, window);
    const std::optional<int> exit = game_.WaitForExit(20s);
    ASSERT_TRUE(exit.has_value()) << "still running";
    EXPECT_EQ(*exit, 255) << game_.Stderr();
    EXPECT_EQ(game_.TerminalText(), "");
    EXPECT_TRUE(game_.TerminalAsBefore());
}

void Key(XServer& x, const char* key)
{
    ASSERT_EQ(x.Xdotool({"key", key}), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WindowEnding,
    testing::Values(
        Ending{"CloseAtTheTitle", false, [](XServer& x, GameRun&, Window w) { x.AskToClose(w); }},
        Ending{"CloseInPlay", true, [](XServer& x, GameRun&, Window w) { x.AskToClose(w); }},
        Ending{"CtrlC", true, [](XServer& x, GameRun&, Window) { Key(x, "ctrl+c"); }},
        Ending{"CtrlBreak", true, [](XServer& x, GameRun&, Window) { Key(x, "ctrl+Pause"); }},
        Ending{"Sigint", true, [](XServer&, GameRun& g, Window) { kill(g.Pid(), SIGINT); }},
        Ending{"Sigterm", true, [](XServer&, GameRun& g, Window) { kill(g.Pid(), SIGTERM); }},
        Ending{"DisplayLost", true, [](XServer& x, GameRun&, Window) { x.Kill(); }}),
    [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

TEST_F(WindowE2E, MouseIsReleasedWhenTheWindowLosesFocusAndAClickTakesItBack)
{
    const std::string demo = dir_ + "/demo.txt";
    const Window window = StartGame(
        {"--scale", "2", "--sensitivity", "2", "--record", demo, "--frame-log", dir_ + "/frames.jsonl"});
    ASSERT_NE(window, 0u);
    StartPlaying(window);
    ASSERT_TRUE(WaitFor([&] { return x_.PointerGrabbed(); }, 5s));

    ASSERT_TRUE(x_.FocusElsewhere());
    EXPECT_TRUE(WaitFor([&] { return !x_.PointerGrabbed(); }, 5s)) << "still captured without focus";
    // Motion meanwhile is not the game's; nor does the focus alone take the
    // mouse again (the game goes on once the window has it back).
    const std::string w = std::to_string(window);
    ASSERT_EQ(x_.Xdotool({"mousemove", "--window", w, "10", "10"}), 0);
    ASSERT_TRUE(x_.Focus(window)) << "the window never took the focus";
    const size_t refocused = Frames().size();
    ASSERT_TRUE(WaitFor([&] { return Frames().size() > refocused + 5; }, 10s)) << "the game did not go on";
    EXPECT_FALSE(x_.PointerGrabbed());

    ASSERT_TRUE(x_.FocusElsewhere());
    ASSERT_EQ(x_.Xdotool({"mousemove", "--window", w, "320", "240", "click", "1"}), 0);
    EXPECT_TRUE(WaitFor([&] { return x_.PointerGrabbed(); }, 5s)) << "a click did not take the mouse";
    // Until then the pointer stayed where it was; the click threw nothing
    // (as the frames after it show).
    const size_t clicked = Frames().size();
    ASSERT_TRUE(WaitFor([&] { return Frames().size() > clicked + 5; }, 10s)) << "the game did not go on";
    EXPECT_EQ(Frames().back()["playerX"], 100);
    EXPECT_EQ(ReadFile(demo).find("buttons"), std::string::npos) << ReadFile(demo);
    // Captured again, at sensitivity 2: 30 desktop pixels at 2x are 30 game pixels.
    ASSERT_EQ(x_.Xdotool({"mousemove_relative", "--", "30", "0"}), 0);
    EXPECT_TRUE(WaitForFrame([](const nlohmann::json& f) { return f["playerX"] == 130; })) << Frames().back();
    EndWithEsc();
}

TEST_F(WindowE2E, WithoutCaptureThePointerFollowsTheDesktopPointerOverSquarePixelsResized)
{
    const std::string demo = dir_ + "/demo.txt";
    const Window window = StartGame({"--scale", "2", "--no-capture", "--aspect", "off", "--record", demo,
                                     "--frame-log", dir_ + "/frames.jsonl"});
    ASSERT_NE(window, 0u);
    const PictureRect g = x_.Geometry(window);
    ASSERT_EQ(g.w, 640);
    ASSERT_EQ(g.h, 480);
    StartPlaying(window);
    EXPECT_FALSE(x_.PointerGrabbed());

    // Square pixels: a 640x400 picture between two bars of 40. The pointer
    // over game column 200; then in the top bar over column 50.
    // The desktop's pointer is hidden over the picture only.
    const std::string w = std::to_string(window);
    ASSERT_EQ(x_.Xdotool({"mousemove", "--window", w, "401", "300"}), 0);
    EXPECT_TRUE(WaitForFrame([](const nlohmann::json& f) { return f["playerX"] == 200; })) << Frames().back();
    EXPECT_TRUE(WaitFor([&] { return !x_.PointerVisible(); }, 5s)) << "the pointer shows over the picture";
    ASSERT_EQ(x_.Xdotool({"mousemove", "--window", w, "101", "5"}), 0);
    EXPECT_TRUE(WaitForFrame([](const nlohmann::json& f) { return f["playerX"] == 50; })) << Frames().back();
    EXPECT_TRUE(WaitFor([&] { return x_.PointerVisible(); }, 5s)) << "the pointer is hidden beside the picture";
    const GamePicture shown = Look(window, PictureRect{0, 40, 640, 400});

    // Resized: as wide as the window now, centred, black above and below.
    // (The window stays on the screen: what lies outside cannot be read.)
    ASSERT_EQ(x_.Xdotool({"windowmove", "--sync", w, "0", "0"}), 0);
    ASSERT_EQ(x_.Xdotool({"windowsize", "--sync", w, "1000", "700"}), 0);
    ASSERT_TRUE(WaitFor([&] { return x_.Geometry(window).w == 1000; }, 5s));
    const GamePicture resized = LookUntil(window, PictureRect{0, 37, 1000, 625}, PanelShown);
    EXPECT_EQ(Look(window, PictureRect{0, 0, 1000, 37}), GamePicture{}) << "the bar above is not black";
    EXPECT_EQ(Look(window, PictureRect{0, 662, 1000, 38}), GamePicture{}) << "the bar below is not black";

    EndWithEsc();
    const Replay replay = ExpectSameGameHeadless(demo);
    ExpectShownByTheGame(replay.pictures, shown, "square-pixels");
    ExpectShownByTheGame(replay.pictures, resized, "resized");
}

// Under a window manager, as on a desktop: F11 and Alt+Enter switch between
// the window and the whole screen, the picture centred in its 4:3 shape.
TEST_F(WindowE2E, FullscreenTogglesWithF11AndAltEnter)
{
    if (!HaveProgram("openbox")) {
        GTEST_SKIP() << "needs openbox (scripts/test.sh installs it)";
    }
    ASSERT_TRUE(x_.StartWindowManager()) << "openbox never framed a window";
    const std::string demo = dir_ + "/demo.txt";
    const Window window = StartGame({"--scale", "2", "--record", demo, "--frame-log", dir_ + "/frames.jsonl"});
    ASSERT_NE(window, 0u);
    StartPlaying(window);
    ASSERT_EQ(x_.Xdotool({"key", "F11"}), 0);
    ASSERT_TRUE(WaitFor([&] { return x_.Geometry(window).w == 1280 && x_.Geometry(window).h == 1024; }, 10s));
    const GamePicture full = LookUntil(window, PictureRect{0, 32, 1280, 960}, PanelShown);
    ASSERT_EQ(x_.Xdotool({"key", "alt+Return"}), 0);
    EXPECT_TRUE(WaitFor([&] { return x_.Geometry(window).w == 640 && x_.Geometry(window).h == 480; }, 10s));
    ASSERT_EQ(x_.Xdotool({"key", "F11"}), 0);
    EXPECT_TRUE(WaitFor([&] { return x_.Geometry(window).w == 1280; }, 10s));
    EndWithEsc();
    ExpectShownByTheGame(ExpectSameGameHeadless(demo).pictures, full, "fullscreen");
}

// Also drawn through SDL's renderer this time, the way taken where there is
// a graphics processor.
TEST_F(WindowE2E, ADemoPlaysBackInTheWindowWhateverThePlayerDoes)
{
    const std::string demo = dir_ + "/demo.txt";
    WriteFile(demo, "seed 3\n"
                    "0 key space\n"
                    "10 mouse 200\n"
                    "40 buttons left\n"
                    "43 buttons none\n"
                    "80 mouse 40\n"
                    "120 key esc\n");
    const Window window = StartGame({"--scale", "3", "--script", demo, "--frame-log", dir_ + "/frames.jsonl"},
                                    {{"SDL_RENDER_DRIVER", "software"}});
    ASSERT_NE(window, 0u);
    // The player's mouse and keys do not reach the game.
    ASSERT_TRUE(x_.Focus(window)) << "the window never took the focus";
    ASSERT_TRUE(WaitForFrame([](const nlohmann::json& f) { return f["frame"] >= 5; }));
    ASSERT_EQ(x_.Xdotool({"mousemove_relative", "--", "90", "0", "click", "3", "key", "a", "Up"}), 0);
    ASSERT_TRUE(WaitForFrame([](const nlohmann::json& f) { return f["frame"] >= 60; }));
    const GamePicture shown = Look(window, PictureRect{0, 0, 960, 720});
    const std::optional<int> exit = game_.WaitForExit(30s);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(*exit, 0) << game_.Stderr();
    EXPECT_NE(game_.TerminalText().find("BRODENHAIM RAIDER"), std::string::npos);

    ExpectShownByTheGame(ExpectSameGameHeadless(demo).pictures, shown, "through-sdl-renderer");
}

// Without the focus the game stands still: no frame starts, the window shows
// PAUSED over a dimmed picture; with the focus back it goes on, and the demo
// still replays frame for frame.
TEST_F(WindowE2E, TheGameStandsStillWhileTheWindowHasNoFocus)
{
    const std::string demo = dir_ + "/demo.txt";
    const Window window = StartGame({"--scale", "2", "--record", demo, "--frame-log", dir_ + "/frames.jsonl"});
    ASSERT_NE(window, 0u);
    StartPlaying(window);
    const PictureRect picture{0, 0, 640, 480};
    ASSERT_TRUE(WaitForFrame([](const nlohmann::json& f) { return f["frame"] >= 20; }));
    const GamePicture playing = Look(window, picture);

    ASSERT_TRUE(x_.FocusElsewhere());
    GamePicture paused;
    int white = 0;
    int brightOutside = 0;
    auto look = [&] {
        paused = Look(window, picture);
        white = 0;
        brightOutside = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const uint8_t* p = &paused.rgb[3 * (y * 320 + x)];
                const bool isWhite = p[0] == 255 && p[1] == 255 && p[2] == 255;
                const bool band = y >= 88 && y < 112 && x >= 100 && x < 220;
                white += isWhite && band;
                brightOutside += !band && (p[0] > 90 || p[1] > 90 || p[2] > 90);
            }
        }
        return white > 100;
    };
    EXPECT_TRUE(WaitFor(look, 10s)) << "no PAUSED in the middle";
    // From the moment PAUSED shows, no frame starts: the window is looked at
    // for a while, and the frame log stays as it was.
    const size_t pausedAt = Frames().size();
    for (int i = 0; i < 20; ++i) {
        look();
    }
    EXPECT_EQ(Frames().size(), pausedAt) << "frames went on without the focus";
    EXPECT_EQ(brightOutside, 0) << "the picture is not dimmed";
    EXPECT_NE(paused, playing);

    ASSERT_TRUE(x_.Focus(window)) << "the window never took the focus";
    EXPECT_TRUE(WaitFor([&] { return Frames().size() > pausedAt + 20; }, 10s)) << "the game did not go on";
    EndWithEsc();
    ExpectSameGameHeadless(demo);
}

TEST_F(WindowE2E, WithNoPauseTheGameGoesOnWithoutTheFocus)
{
    const Window window = StartGame({"--scale", "2", "--no-pause", "--frame-log", dir_ + "/frames.jsonl"});
    ASSERT_NE(window, 0u);
    StartPlaying(window);
    ASSERT_TRUE(x_.FocusElsewhere());
    ASSERT_TRUE(WaitFor([&] { return !x_.PointerGrabbed(); }, 5s)) << "the window kept the mouse without the focus";
    const size_t at = Frames().size();
    EXPECT_TRUE(WaitFor([&] { return Frames().size() > at + 20; }, 10s));
}

// Ctrl+F10 gives the mouse back to the desktop; the game goes on (it keeps
// the focus); a click in the window takes the mouse again, and is no throw.
TEST_F(WindowE2E, CtrlF10ReleasesTheMouseAndAClickTakesItBack)
{
    const std::string demo = dir_ + "/demo.txt";
    const Window window = StartGame({"--scale", "2", "--record", demo, "--frame-log", dir_ + "/frames.jsonl"});
    ASSERT_NE(window, 0u);
    StartPlaying(window);
    ASSERT_TRUE(WaitFor([&] { return x_.PointerGrabbed(); }, 5s));
    ASSERT_EQ(x_.Xdotool({"key", "ctrl+F10"}), 0);
    EXPECT_TRUE(WaitFor([&] { return !x_.PointerGrabbed(); }, 5s)) << "Ctrl+F10 did not release the mouse";
    const size_t at = Frames().size();
    EXPECT_TRUE(WaitFor([&] { return Frames().size() > at + 20; }, 10s)) << "the game stopped";
    ASSERT_EQ(x_.Xdotool({"mousemove", "--window", std::to_string(window), "320", "240", "click", "1"}), 0);
    EXPECT_TRUE(WaitFor([&] { return x_.PointerGrabbed(); }, 5s)) << "a click did not take the mouse";
    EndWithEsc();
    const std::string recorded = ReadFile(demo);
    EXPECT_EQ(recorded.find("buttons"), std::string::npos) << recorded;
    EXPECT_EQ(KeysOf(recorded), "space esc") << "Ctrl+F10 reached the game";
}

// The game is steered with the mouse alone, so a click leaves the title as
// a key does (the one a tap types on the page); the demo records it as that
// key, and a click's button is no throw.
TEST_F(WindowE2E, AClickAtTheTitleIsAKeyAndTheDemoReplaysIt)
{
    const std::string demo = dir_ + "/demo.txt";
    const Window window = StartGame({"--scale", "2", "--record", demo, "--frame-log", dir_ + "/frames.jsonl"});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(x_.Focus(window)) << "the window never took the focus";
    // Clicked once the player can see the title.
    ASSERT_TRUE(WaitFor([&] { return x_.Sample(window, {0, 0, 640, 480}).value_or(GamePicture{}) != GamePicture{}; },
                        20s))
        << "no title";
    ASSERT_EQ(x_.Xdotool({"mousemove", "--window", std::to_string(window), "320", "240", "click", "1"}), 0);
    ASSERT_TRUE(WaitForFrame([](const nlohmann::json& f) { return f["frame"] >= 3; })) << "the click left no title";
    EndWithEsc();
    const std::string recorded = ReadFile(demo);
    EXPECT_EQ(KeysOf(recorded), "space esc") << recorded;
    EXPECT_EQ(recorded.find("buttons"), std::string::npos) << recorded;
    ExpectSameGameHeadless(demo);
}

// After the game the window shows the text screen with the credits, in the
// machine's character shapes, until a key; --exit-at-end leaves at once.
TEST_F(WindowE2E, TheCreditsStayOnTheWindowUntilAKey)
{
    const Window window = StartGame({"--scale", "2", "--frame-log", dir_ + "/frames.jsonl"});
    ASSERT_NE(window, 0u);
    StartPlaying(window);
    ASSERT_EQ(x_.Xdotool({"key", "Escape"}), 0);
    ASSERT_TRUE(WaitFor([&] { return game_.TerminalText().find("BRODENHAIM RAIDER") != std::string::npos; }, 20s));
    // Sampled at 320 across, the 80-column screen shows every other column
    // of its characters: the nine rows of credits lit, the rest black.
    int litAbove = 0;
    int litBelow = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            const GamePicture shown = Look(window, PictureRect{0, 0, 640, 480});
            litAbove = 0;
            litBelow = 0;
            for (int y = 0; y < 200; ++y) {
                for (int x = 0; x < 320; ++x) {
                    const uint8_t* p = &shown.rgb[3 * (y * 320 + x)];
                    const bool lit = p[0] + p[1] + p[2] > 0;
                    (y < 72 ? litAbove : litBelow) += lit;
                }
            }
            return litAbove > 200 && litBelow == 0;
        },
        10s))
        << litAbove << " lit above, " << litBelow << " below";
    ASSERT_EQ(x_.Xdotool({"mousemove", "--window", std::to_string(window), "100", "100", "click", "1"}), 0);
    const std::optional<int> exit = game_.WaitForExit(10s);
    ASSERT_TRUE(exit.has_value()) << "a click did not end it";
    EXPECT_EQ(*exit, 0);
}

TEST_F(WindowE2E, ExitAtEndLeavesWithoutTheCreditsScreen)
{
    const Window window = StartGame({"--scale", "2", "--exit-at-end", "--frame-log", dir_ + "/frames.jsonl"});
    ASSERT_NE(window, 0u);
    StartPlaying(window);
    ASSERT_EQ(x_.Xdotool({"key", "Escape"}), 0);
    const std::optional<int> exit = game_.WaitForExit(20s);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(*exit, 0);
    EXPECT_NE(game_.TerminalText().find("BRODENHAIM RAIDER"), std::string::npos);
}

// The preferences file: written on the first start with everything
// commented out; read at the next; the command line wins.
TEST_F(WindowE2E, PreferencesSetTheWindowAndTheCommandLineWins)
{
    const std::string usual = std::string(std::getenv("XDG_CONFIG_HOME")) + "/brodenhaim/brodenhaim.conf";
    std::filesystem::remove(usual);
    struct Case {
        std::string file; // empty: none yet
        std::vector<std::string> args;
        int width;
    };
    const Case cases[] = {
        {"", {}, 0},
        {"scale = 2\n", {}, 640},
        {"scale = 2\n", {"--scale=3"}, 960},
    };
    for (const Case& c : cases) {
        if (!c.file.empty()) {
            WriteFile(usual, c.file);
        }
        GameRun run;
        std::string error;
        ASSERT_TRUE(run.Start(x_, dir_, c.args, error)) << error;
        const std::optional<Window> window = x_.FindWindow(kTitle, 30s);
        ASSERT_TRUE(window.has_value()) << run.Stderr();
        if (c.width != 0) {
            EXPECT_EQ(x_.Geometry(*window).w, c.width) << c.file;
        }
        x_.AskToClose(*window);
        ASSERT_TRUE(run.WaitForExit(20s).has_value());
        if (c.file.empty()) {
            EXPECT_EQ(ReadFile(usual), DefaultPreferencesText());
            EXPECT_NE(run.Stderr().find("preferences in " + usual), std::string::npos) << run.Stderr();
        }
        // The window is gone before the next one.
        ASSERT_TRUE(WaitFor([&] { return !x_.FindWindow(kTitle, 0ms).has_value(); }, 10s));
    }
}

// The desktop gets the game's own icon, drawn from its pictures.
TEST_F(WindowE2E, TheWindowHasTheGamesIcon)
{
    const Window window = StartGame({"--scale", "1"});
    ASSERT_NE(window, 0u);
    int w = 0;
    int h = 0;
    std::optional<std::vector<uint32_t>> icon;
    ASSERT_TRUE(WaitFor([&] { return (icon = x_.Icon(window, w, h)).has_value(); }, 10s)) << "no icon";
    ASSERT_EQ(w, 2 * kIconBaseSize);
    ASSERT_EQ(h, 2 * kIconBaseSize);
    const std::vector<uint8_t> rgba = GameIconRgba(2);
    ASSERT_EQ(icon->size(), rgba.size() / 4);
    for (size_t i = 0; i < icon->size(); ++i) {
        const uint8_t* p = &rgba[4 * i];
        const uint32_t argb = (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        ASSERT_EQ((*icon)[i], argb) << "pixel " << i;
    }
}

// A desktop launcher may start the program with no standard descriptors:
// the window plays as ever, and no file of its own takes their place.
TEST_F(WindowE2E, PlaysWithTheStandardDescriptorsClosed)
{
    const std::string demo = dir_ + "/demo.txt";
    WriteFile(demo, "seed 3\n0 key space\n10 mouse 200\n60 key esc\n");
    const Window window =
        StartGame({"--scale", "2", "--script", demo, "--frame-log", dir_ + "/frames.jsonl"}, {}, {0, 1, 2});
    ASSERT_NE(window, 0u);
    const std::optional<int> exit = game_.WaitForExit(30s);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(*exit, 0);
    const std::vector<nlohmann::json> frames = Frames();
    ASSERT_EQ(frames.size(), 60u);
    EXPECT_EQ(frames.back()["lastKey"], pc::kEscKey);
    EXPECT_EQ(frames.back()["mouseX"], 200);
}

// A demo or a frame log that cannot be written is one line and exit code 3,
// and the game stops rather than play on unrecorded.
TEST_F(WindowE2E, AnOutputThatCannotBeWrittenStopsTheGame)
{
    const std::string full = MakeFullDevice(dir_);
    if (full.empty()) {
        GTEST_SKIP() << "no device nodes here";
    }
    const std::string demo = dir_ + "/demo.txt";
    WriteFile(demo, "seed 3\n0 key space\n100000 key esc\n");
    const std::vector<std::string> cases[] = {
        {"--scale", "2", "--record", full},
        {"--scale", "2", "--script", demo, "--frame-log", full},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args[2]);
        GameRun run;
        std::string error;
        ASSERT_TRUE(run.Start(x_, dir_, args, error)) << error;
        const std::optional<int> exit = run.WaitForExit(30s);
        ASSERT_TRUE(exit.has_value()) << "the game went on";
        EXPECT_EQ(*exit, 3);
        // (A note of where the preferences are may come first.)
        const std::string message = "brodenhaim: cannot write " + full + ": No space left on device\n";
        const std::string err = run.Stderr();
        EXPECT_TRUE(err.size() >= message.size() && err.compare(err.size() - message.size(), message.size(), message) == 0)
            << err;
        EXPECT_EQ(err.find("cannot write"), err.rfind("cannot write")) << "one failure, one line";
        struct stat st {};
        EXPECT_TRUE(lstat(full.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) << "the device is still there";
    }
}

// A demo or frame log that another run is writing is left alone: the run
// ends before it writes anything.
TEST_F(WindowE2E, AFileAnotherRunIsWritingIsLeftAlone)
{
    const std::string mine = dir_ + "/mine.txt";
    for (const char* option : {"--record", "--frame-log"}) {
        SCOPED_TRACE(option);
        WriteFile(mine, "what the other run wrote\n");
        const int held = open(mine.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
        GameRun run;
        std::string error;
        ASSERT_TRUE(run.Start(x_, dir_, {"--scale", "1", option, mine}, error)) << error;
        const std::optional<int> exit = run.WaitForExit(30s);
        ASSERT_TRUE(exit.has_value()) << "the game went on";
        EXPECT_EQ(*exit, kExitOutputFailed);
        EXPECT_NE(run.Stderr().find("brodenhaim: cannot write " + mine + ": another run is writing it\n"),
                  std::string::npos)
            << run.Stderr();
        EXPECT_EQ(ReadFile(mine), "what the other run wrote\n");
        close(held);
    }
}

TEST_F(WindowE2E, EscEndsADemoBeingWatched)
{
    const std::string demo = dir_ + "/demo.txt";
    WriteFile(demo, "seed 3\n0 key space\n100000 mouse 10\n");
    const Window window = StartGame({"--scale", "2", "--script", demo, "--frame-log", dir_ + "/frames.jsonl"});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(x_.Focus(window)) << "the window never took the focus";
    ASSERT_TRUE(WaitForFrame([](const nlohmann::json& f) { return f["frame"] >= 5; }));
    ASSERT_EQ(x_.Xdotool({"key", "Escape"}), 0);
    const std::optional<int> exit = game_.WaitForExit(20s);
    ASSERT_TRUE(exit.has_value()) << "Esc did not end the demo";
    EXPECT_EQ(*exit, 0);
    EXPECT_EQ(Frames().back()["lastKey"], pc::kEscKey);
}

// Every game is kept: one closed in play is kept unfinished and stays out of
// the table; one that ends by itself asks for a name after the credits (the
// last name used offered), then shows the ten best with it marked; its
// export replays headless to the game the window played.
TEST_F(WindowE2E, AKeptGameAsksForANameAndShowsTheTenBest)
{
    const std::string store = DefaultStorePath();
    std::filesystem::remove_all(std::filesystem::path(store).parent_path());
    {
        GameRun closed;
        std::string error;
        ASSERT_TRUE(closed.Start(x_, dir_, {"--scale", "2", "--frame-log", dir_ + "/closed.jsonl"}, error)) << error;
        const std::optional<Window> window = x_.FindWindow(kTitle, 30s);
        ASSERT_TRUE(window.has_value()) << closed.Stderr();
        ASSERT_EQ(x_.Xdotool({"windowfocus", "--sync", std::to_string(*window)}), 0);
        ASSERT_EQ(x_.Xdotool({"key", "space"}), 0);
        ASSERT_TRUE(WaitFor([&] {
            const auto frames = ReadFrameLog(dir_ + "/closed.jsonl");
            return !frames.empty() && frames.back()["frame"] >= 3;
        }, 20s));
        x_.AskToClose(*window);
        const std::optional<int> exit = closed.WaitForExit(20s);
        ASSERT_TRUE(exit.has_value());
        EXPECT_EQ(*exit, 255);
        ASSERT_TRUE(WaitFor([&] { return !x_.FindWindow(kTitle, 0ms).has_value(); }, 20s));
    }

    const std::string demo = dir_ + "/demo.txt";
    const Window window = StartGame({"--keep", "--scale", "2", "--record", demo, "--frame-log", dir_ + "/frames.jsonl"});
    ASSERT_NE(window, 0u);
    const PictureRect picture{0, 0, 640, 480};
    StartPlaying(window);
    ASSERT_EQ(x_.Xdotool({"mousemove_relative", "--", "60", "0"}), 0);
    ASSERT_TRUE(WaitForFrame([](const nlohmann::json& f) { return f["playerX"] != 100; }));
    ASSERT_EQ(x_.Xdotool({"key", "Escape"}), 0);
    ASSERT_TRUE(WaitFor([&] { return game_.TerminalText().find("BRODENHAIM RAIDER") != std::string::npos; }, 20s));
    const auto frames = Frames();
    const uint32_t score = frames.back()["score"].get<uint32_t>();

    // The name screen, with the login name offered (no name used yet).
    ASSERT_EQ(x_.Xdotool({"key", "space"}), 0);
    const std::string login = DefaultPlayerName("");
    const RgbImage asked = NameEntryPicture(login, 1, score, true);
    GamePicture shown;
    EXPECT_TRUE(WaitFor([&] {
        shown = x_.Sample(window, picture).value_or(GamePicture{});
        return shown.rgb == asked.rgb;
    }, 20s)) << "the name screen is not shown";
    std::string error;
    WritePng(dir_ + "/name-screen.png", RgbImage{320, 200, shown.rgb}, error);

    std::vector<std::string> keys = {"key", "--delay", "30"};
    keys.insert(keys.end(), login.size(), "BackSpace");
    ASSERT_EQ(x_.Xdotool(keys), 0);
    ASSERT_EQ(x_.Xdotool({"type", "--delay", "30", "Zed 2"}), 0);
    const RgbImage typed = NameEntryPicture("Zed 2", 1, score, true);
    EXPECT_TRUE(WaitFor([&] { return x_.Sample(window, picture).value_or(GamePicture{}).rgb == typed.rgb; }, 20s))
        << "the typed name is not shown";
    ASSERT_EQ(x_.Xdotool({"key", "Return"}), 0);

    // The table: the kept game renamed and marked, the closed one absent.
    std::vector<KeptGame> all;
    EXPECT_TRUE(WaitFor([&] {
        GameStore kept;
        std::string why;
        if (!kept.OpenToRead(store, why) || !kept.All(all, why) || all.size() != 2 || all[1].player != "Zed 2") {
            return false;
        }
        const RgbImage table = HallTablePicture({{1, "Zed 2", score, all[1].level, all[1].date, true}});
        shown = x_.Sample(window, picture).value_or(GamePicture{});
        return shown.rgb == table.rgb;
    }, 20s)) << "the table is not shown";
    WritePng(dir_ + "/table-screen.png", RgbImage{320, 200, shown.rgb}, error);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_FALSE(all[0].finished);
    EXPECT_EQ(all[0].exitCode, 255);
    EXPECT_TRUE(all[1].finished);
    EXPECT_EQ(all[1].score, score);
    ASSERT_EQ(x_.Xdotool({"key", "space"}), 0);
    const std::optional<int> exit = game_.WaitForExit(20s);
    ASSERT_TRUE(exit.has_value()) << "still running after the key on the table";
    EXPECT_EQ(*exit, 0) << game_.Stderr();

    // Exported, the kept game is the window's game: the same digests as
    // the demo recorded beside it.
    RunResult r = RunGame({"--export", std::to_string(all[1].id), dir_ + "/export.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RunGame({"--headless", "--script", dir_ + "/export.txt", "--digests", dir_ + "/export.digests"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = RunGame({"--headless", "--script", demo, "--digests", dir_ + "/demo.digests"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Digests fromExport, fromDemo;
    ASSERT_TRUE(ParseDigests(ReadFile(dir_ + "/export.digests"), fromExport, error)) << error;
    ASSERT_TRUE(ParseDigests(ReadFile(dir_ + "/demo.digests"), fromDemo, error)) << error;
    EXPECT_EQ(CompareDigests(fromDemo, fromExport), "");
    r = RunGame({"--scores"});
    EXPECT_NE(r.out.find("   1  Zed 2"), std::string::npos) << r.out;
}

} // namespace
