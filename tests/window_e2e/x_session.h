// What the window tests need around the real program: a virtual X server of
// their own, the program started on a terminal of its own (a pseudo
// terminal, so that what it writes to its controlling terminal can be read),
// xdotool for the player's hands, and the picture on the X screen sampled at
// the centres of the game's pixels.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "hosts/window/layout.h"

// True when `name` is an executable on the PATH.
bool HaveProgram(const std::string& name);

// A 320x200 RGB picture (what the game showed).
struct GamePicture {
    std::vector<uint8_t> rgb = std::vector<uint8_t>(320 * 200 * 3);
    bool operator==(const GamePicture&) const = default;
    // Whether the two differ anywhere in [x, x+w) x [y, y+h).
    bool DiffersIn(const GamePicture& other, int x, int y, int w, int h) const;
};
bool ReadGamePng(const std::string& path, GamePicture& picture);

class XServer {
public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer();

    // Starts Xvfb with a 1280x1024 screen on a display number it picks.
    bool Start(std::string& error);
    const std::string& DisplayName() const { return name_; }

    // Starts a window manager (openbox) on it; false when there is none or
    // it never frames a window.
    bool StartWindowManager();

    // Runs xdotool on this display; returns its exit code.
    int Xdotool(const std::vector<std::string>& args) const;

    // The top-level window with this title, once it is shown.
    std::optional<Window> FindWindow(const std::string& title, std::chrono::milliseconds timeout);
    PictureRect Geometry(Window window);

    // The game's pixels as the window shows them: each sampled at its centre
    // within `picture` (window coordinates). Nothing when the window's
    // picture cannot be read (a window partly off the screen).
    std::optional<GamePicture> Sample(Window window, const PictureRect& picture);

    // Asks the window to close as a window manager's close button does.
    void AskToClose(Window window);
    // Whether the desktop's pointer is drawn (not blank).
    bool PointerVisible();
    // Whether some client holds the pointer grabbed.
    bool PointerGrabbed();
    // Gives the keyboard focus to `window` once it can take it (mapped,
    // viewable and, under a window manager, managed): true once the X
    // server says it has it, false if it still has not after `timeout`.
    bool Focus(Window window, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Gives the keyboard focus to a window of the test's own.
    bool FocusElsewhere();
    // The window's icon as the desktop gets it (_NET_WM_ICON): width,
    // height and ARGB pixels; nothing when it has none.
    std::optional<std::vector<uint32_t>> Icon(Window window, int& width, int& height);
    // Ends the X server at once, as a lost connection to a display.
    void Kill();

private:
    pid_t pid_ = -1;
    pid_t windowManager_ = -1;
    std::string name_;
    Display* display_ = nullptr;
    Window other_ = 0;
};

// The program under test, on a pseudo terminal.
class GameRun {
public:
    GameRun() = default;
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;
    ~GameRun();

    // Starts the program in `folder` (its current folder) with `args` and
    // these variables added to the environment; standard output and error
    // go to files there. The descriptors in `closed` (of 0..2) it starts
    // without, as a desktop launcher may start it.
    bool Start(const XServer& x, const std::string& folder, const std::vector<std::string>& args,
               std::string& error, const std::vector<std::pair<std::string, std::string>>& environment = {},
               const std::vector<int>& closed = {});
    pid_t Pid() const { return pid_; }

    // The exit code once the program has ended, or nothing after `timeout`
    // (the program is then killed).
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

    // What the program wrote to its terminal ("\r\n" read as "\n").
    std::string TerminalText();
    std::string Stdout() const;
    std::string Stderr() const;
    // Whether the terminal's settings are as they were before the start.
    bool TerminalAsBefore() const;

private:
    pid_t pid_ = -1;
    int master_ = -1;
    termios before_{};
    std::string folder_;
    std::thread reader_;
    std::mutex mutex_;
    std::string terminal_;
    std::optional<int> exitCode_;
};

// The complete lines of a --frame-log file so far.
std::vector<nlohmann::json> ReadFrameLog(const std::string& path);

// Polls `condition` until it holds or `timeout` passes.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
