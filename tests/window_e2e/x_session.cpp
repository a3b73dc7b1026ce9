/*
 * Runs a program under test on a virtual X server and looks at the result from outside. XServer
 * starts Xvfb and, if asked, openbox, and keeps one Xlib connection that its queries share, so
 * Start has to succeed before they are used. FindWindow yields the window that Geometry, Sample,
 * Focus and AskToClose then work on. GameRun starts the program on that display with a
 * pseudo-terminal, which a reader thread drains into a buffer guarded by a mutex. Things that take
 * time to come true are polled through WaitFor, and failed X requests are only counted.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

using namespace std::chrono_literals;

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// In a child: it ends with the test program, however that ends (no X
// server or game is left behind by a test that was killed).
void EndWithParent()
{
    // The setting is lost on fork but kept across exec, so each child makes this call itself,
    // before it execs. The kernel ties it to the thread that forked: when that thread ends, the
    // child is killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// Starts a program in the background on `display`, its output dropped.
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& display)
{
    pid_t pid = fork();
    if (pid == 0) {
        EndWithParent();
        setenv("DISPLAY", display.c_str(), 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<char*> args;
        // The pointers borrow the strings of argv, which stay alive until exec replaces the
        // process.
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only if the exec failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent; 127 is the shell's code for a command not found.
        _exit(127);
    }
    return pid;
}

// Returns only once the child has ended and been reaped. The test for a positive pid matters: kill
// with -1 would signal every process it may, and with 0 the whole process group.
void Stop(pid_t pid)
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

// The exit code of a child once it has ended (-1 for a signal), or
// nothing after `timeout`, when it is killed.
std::optional<int> WaitForChild(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // With WNOHANG the call gives 0 for as long as the child still runs.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be ignored, so this wait is short; it reaps the child so that no
            // zombie stays.
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(5ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program and waits for it (at most `timeout`); returns its exit code.
int RunProgram(const std::vector<std::string>& argv, const std::string& display, std::chrono::milliseconds timeout)
{
    // A timeout and death by a signal both come out as -1; a program that could not be executed
    // gives 127.
    return WaitForChild(StartProgram(argv, display), timeout).value_or(-1);
}

// X errors are the test's to look at, not a reason to end the test program
// (Xlib's default): a picture read while the window changes size fails, and
// is read again.
int gXErrors = 0;
// The count only goes up. Sample and Focus note it before their requests and compare it after a
// sync, so a difference means that one of those requests failed.
int CountXError(Display*, XErrorEvent*)
{
    ++gXErrors;
    return 0;
}

} // namespace

bool HaveProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // Empty entries, which a shell takes as the current folder, are skipped.
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// True at the first pixel with a different colour channel. The rectangle is cut off at the right
// and bottom edges only, so x and y must not be negative; an empty rectangle never differs.
bool GamePicture::DiffersIn(const GamePicture& other, int x, int y, int w, int h) const
{
    for (int r = y; r < y + h && r < 200; ++r) {
        for (int c = x; c < x + w && c < 320; ++c) {
            // Three bytes a pixel, row after row: column 2 of row 1 starts at 3 * (320 + 2) = 966.
            const size_t i = static_cast<size_t>(3 * (r * 320 + c));
            if (rgb[i] != other.rgb[i] || rgb[i + 1] != other.rgb[i + 1] || rgb[i + 2] != other.rgb[i + 2]) {
                return true;
            }
        }
    }
    return false;
}

bool ReadGamePng(const std::string& path, GamePicture& picture)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // This reads only the header, so the size can be checked before any pixel is written into the
    // fixed buffer of `picture`.
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    if (png.width != 320 || png.height != 200) {
        // The finishing call releases libpng's state by itself; leaving before it means freeing
        // that here.
        png_image_free(&png);
        return false;
    }
    // A row stride of 0 means rows without gaps, here 960 bytes each, which is the layout
    // DiffersIn indexes.
    return png_image_finish_read(&png, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

// ---------------------------------------------------------------------------
// XServer

XServer::~XServer()
{
    // The connection goes first: Xlib ends the whole process when it finds its server gone, so
    // closing it after Xvfb had stopped could take the tests down.
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
    Stop(windowManager_);
    Stop(pid_);
}

// The property holds width, height, then that many ARGB pixels, and may go on with further sizes;
// only the first image is returned. Without a usable property, width and height are left as they
// were.
std::optional<std::vector<uint32_t>> XServer::Icon(Window window, int& width, int& height)
{
    const Atom icon = XInternAtom(display_, "_NET_WM_ICON", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success ||
        data == nullptr || format != 32 || count < 2) {
        if (data != nullptr) {
            XFree(data);
        }
        return std::nullopt;
    }
    // Format 32 comes as longs, one value each.
    const long* values = reinterpret_cast<const long*>(data);
    width = static_cast<int>(values[0]);
    height = static_cast<int>(values[1]);
    std::vector<uint32_t> pixels;
    // Bounded by both the data and the stated size: a 16x16 icon takes values 2 to 257, giving 256
    // pixels, while a property cut short gives fewer.
    for (unsigned long i = 2; i < count && pixels.size() < static_cast<size_t>(width) * height; ++i) {
        pixels.push_back(static_cast<uint32_t>(values[i]));
    }
    XFree(data);
    return pixels;
}

// Ends the server in the middle of a test, in the same order as the destructor. Each member is
// reset as it is taken, so a second call or the destructor finds nothing left to stop.
void XServer::Kill()
{
    if (display_ != nullptr) {
        XCloseDisplay(std::exchange(display_, nullptr));
    }
    Stop(std::exchange(windowManager_, -1));
    Stop(std::exchange(pid_, -1));
}

bool XServer::StartWindowManager()
{
    if (!HaveProgram("openbox")) {
        return false;
    }
    windowManager_ = StartProgram({"openbox"}, name_);
    // It is ready once it has said on the root window that it runs (after
    // it has taken over the screen)...
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    const bool up = WaitFor(
        [&] {
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            const int status = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False,
                                                  XA_WINDOW, &type, &format, &count, &after, &data);
            if (data != nullptr) {
                XFree(data);
            }
            // A property that is not there also reads as Success, with type None, so the type and
            // count have to be checked as well.
            return status == Success && type == XA_WINDOW && count == 1;
        },
        10s);
    if (!up) {
        return false;
    }
    // ... and once it puts a new window in a frame of its own and shows it,
    // which is what the tests need of it. A window asked to be shown while
    // it is still starting can be passed over, so the probe asks again.
    const Window probe = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 50, 50, 0, 0, 0);
    auto framedAndShown = [&] {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        XWindowAttributes attributes{};
        // A window manager that frames a window makes it a child of the frame, so its parent is no
        // longer the root.
        const bool framed = XQueryTree(display_, probe, &root, &parent, &children, &count) != 0 && parent != root;
        if (children != nullptr) {
            XFree(children);
        }
        return framed && XGetWindowAttributes(display_, probe, &attributes) != 0 &&
               attributes.map_state == IsViewable;
    };
    bool managed = false;
    // At most 20 requests, each watched for about a second. The loop ends at the first that works.
    for (int ask = 0; ask < 20 && !managed; ++ask) {
        XMapWindow(display_, probe);
        XSync(display_, False);
        managed = WaitFor(framedAndShown, 1s);
    }
    // The probe goes away whether it was framed or not, and the sync has the server do it before
    // the caller continues.
    XDestroyWindow(display_, probe);
    XSync(display_, False);
    return managed;
}

// Xvfb picks a free display number itself and writes it, with a newline, to the pipe once it is
// ready, so parallel runs don't collide. If a later step fails, pid_ stays set and the destructor
// still stops the server.
bool XServer::Start(std::string& error)
{
    int fds[2];
    if (pipe(fds) != 0) {
        error = "no pipe";
        return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
        EndWithParent();
        close(fds[0]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        const std::string fd = std::to_string(fds[1]);
        // With -noreset the server keeps its state when its last client disconnects, as can happen
        // between two programs.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
               "1280x1024x24", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Xvfb must hold the only write end: if it dies, the read below then sees the end of the pipe
    // at once instead of waiting for the poll to time out.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The ten seconds apply to each byte, not to the whole number. "99" and a newline make the
    // display ":99".
    while (poll(&p, 1, 10000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) {
        error = "Xvfb did not start";
        return false;
    }
    name_ = ":" + number;
    // The handler is one for the whole process, so it covers each connection the test program
    // opens.
    XSetErrorHandler(CountXError);
    display_ = XOpenDisplay(name_.c_str());
    if (display_ == nullptr) {
        error = "cannot connect to Xvfb on " + name_;
        return false;
    }
    return true;
}

// Returns xdotool's own exit code, or -1 if it was killed after ten seconds.
int XServer::Xdotool(const std::vector<std::string>& args) const
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, name_, 10s);
}

namespace {

// The window with this title and shown, below `parent` (a window manager
// puts the program's window inside a frame of its own).
std::optional<Window> FindBelow(Display* display, Window parent, const std::string& title, int depth)
{
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // The depth counts levels below `parent`: 3 from the root reaches a window inside a frame
    // inside another. A window that vanished since it was listed fails the query and is passed
    // over.
    if (depth == 0 || XQueryTree(display, parent, &root, &up, &children, &count) == 0) {
        return std::nullopt;
    }
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes{};
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            // The title must match exactly. A match that is not viewable doesn't end the search,
            // which goes on below it and then to its siblings.
            if (title == name && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                found = children[i];
            }
            XFree(name);
        }
        if (!found) {
            found = FindBelow(display, children[i], title, depth - 1);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

} // namespace

std::optional<Window> XServer::FindWindow(const std::string& title, std::chrono::milliseconds timeout)
{
    std::optional<Window> found;
    WaitFor(
        [&] {
            found = FindBelow(display_, DefaultRootWindow(display_), title, 3);
            return found.has_value();
        },
        timeout);
    return found;
}

PictureRect XServer::Geometry(Window window)
{
    XWindowAttributes a{};
    XGetWindowAttributes(display_, window, &a);
    Window child = 0;
    int x = 0;
    int y = 0;
    // The position in the attributes is relative to the parent, which may be a frame, so the
    // window's own corner is translated to root coordinates instead.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return PictureRect{x, y, a.width, a.height};
}

// Scales the part of the window given by `picture`, in window pixels, down or up to 320x200. Gives
// nothing if no clean read succeeds in 50 tries, 20 ms apart.
std::optional<GamePicture> XServer::Sample(Window window, const PictureRect& picture)
{
    GamePicture result;
    PictureRect g;
    XImage* image = nullptr;
    for (int attempt = 0; attempt < 50 && image == nullptr; ++attempt) {
        // The size is read afresh for each try, as a window that shrank in between makes the image
        // request fail.
        g = Geometry(window);
        const int errors = gXErrors;
        image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(g.w), static_cast<unsigned>(g.h), AllPlanes,
                          ZPixmap);
        XSync(display_, False);
        if (image != nullptr && gXErrors != errors) {
            XDestroyImage(image);
            image = nullptr;
        }
        if (image == nullptr) {
            std::this_thread::sleep_for(20ms);
        }
    }
    if (image == nullptr) {
        return std::nullopt;
    }
    // Moves a colour down to the low bits by its mask: 0x123456 with mask 0xff0000 is shifted by
    // 16 and gives 0x12. The test for a zero mask keeps the loop from running forever.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<uint8_t>((pixel >> shift) & mask);
    };
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            // Takes the middle of the block each game pixel covers: at a width of 960, x = 0 reads
            // column 1 of 0 to 2, and x = 319 reads 958 of 957 to 959.
            const int px = picture.x + static_cast<int>((2 * x + 1) * int64_t{picture.w} / 640);
            const int py = picture.y + static_cast<int>((2 * y + 1) * int64_t{picture.h} / 400);
            // XGetPixel doesn't check its coordinates. A point outside the window is skipped and
            // keeps the initial value of the result.
            if (px < 0 || py < 0 || px >= g.w || py >= g.h) {
                continue;
            }
            const unsigned long pixel = XGetPixel(image, px, py);
            uint8_t* out = &result.rgb[static_cast<size_t>(3 * (y * 320 + x))];
            out[0] = channel(pixel, image->red_mask);
            out[1] = channel(pixel, image->green_mask);
            out[2] = channel(pixel, image->blue_mask);
        }
    }
    XDestroyImage(image);
    return result;
}

// Sends the message a window manager sends for its close button; the program decides what to do
// with it. With no event mask it goes to the client that created the window.
void XServer::AskToClose(Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}

bool XServer::PointerVisible()
{
    XFixesCursorImage* cursor = XFixesGetCursorImage(display_);
    if (cursor == nullptr) {
        // A failed query counts as visible, so it can't pass for a hidden pointer.
        return true;
    }
    bool visible = false;
    for (int i = 0; i < cursor->width * cursor->height && !visible; ++i) {
        visible = (cursor->pixels[i] >> 24) != 0; // any pixel not transparent
    }
    XFree(cursor);
    return visible;
}

// The server has no query for this, so a grab is tried: AlreadyGrabbed means another client holds
// the pointer. A grab that succeeds is given back at once, and the sync makes sure of that before
// returning.
bool XServer::PointerGrabbed()
{
    const int result = XGrabPointer(display_, DefaultRootWindow(display_), False, ButtonPressMask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
    if (result == GrabSuccess) {
        XUngrabPointer(display_, CurrentTime);
    }
    XSync(display_, False);
    return result == AlreadyGrabbed;
}

bool XServer::Focus(Window window, std::chrono::milliseconds timeout)
{
    // A window manager unmaps a new window to put it in a frame and maps it
    // again: the focus is asked for, and looked at, until it holds.
    return WaitFor(
        [&] {
            XWindowAttributes attributes{};
            const int errors = gXErrors;
            // Setting the focus to a window that is not viewable is an X error, so this round is
            // given up and the next one looks again.
            if (XGetWindowAttributes(display_, window, &attributes) == 0 || attributes.map_state != IsViewable) {
                XSync(display_, False);
                return false;
            }
            XSetInputFocus(display_, window, RevertToParent, CurrentTime);
            XSync(display_, False);
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(display_, &focus, &revert);
            // Both are needed: the window may have been unmapped after the check, or the focus may
            // have been moved on by someone else.
            return gXErrors == errors && focus == window;
        },
        timeout);
}

bool XServer::FocusElsewhere()
{
    // The window is made once and kept for later calls; it goes when the connection closes.
    if (other_ == 0) {
        other_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 50, 50, 0, 0, 0);
        XMapWindow(display_, other_);
        XSync(display_, False);
    }
    return Focus(other_);
}

// ---------------------------------------------------------------------------
// GameRun

GameRun::~GameRun()
{
    // A stored exit code means the child has been reaped and its pid may belong to another process
    // by now, so it must not be signalled.
    if (pid_ > 0 && !exitCode_) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (reader_.joinable()) {
        // The child's end closes the terminal, which ends the reader's loop. The join comes before
        // master_ is closed, so the thread doesn't read from a closed or reused descriptor.
        reader_.join();
    }
    if (master_ >= 0) {
        close(master_);
    }
}

bool GameRun::Start(const XServer& x, const std::string& folder, const std::vector<std::string>& args,
                    std::string& error, const std::vector<std::pair<std::string, std::string>>& environment,
                    const std::vector<int>& closed)
{
    folder_ = folder;
    // The child gets the terminal as its standard streams; the parent keeps the master side.
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ < 0) {
        error = std::string("forkpty: ") + std::strerror(errno);
        return false;
    }
    if (pid_ == 0) {
        EndWithParent();
        // Done first, so that the two output files land in `folder`, where Stdout and Stderr look.
        // A relative program path would be resolved from there too.
        if (chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        setenv("DISPLAY", x.DisplayName().c_str(), 1);
        // Set after DISPLAY, so an entry here can override it.
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Only output and errors are redirected: standard input stays on the terminal.
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Closed after the redirection, so the list may name standard streams: {1} starts the
        // program with no standard output.
        for (int fd : closed) {
            close(fd);
        }
        std::vector<char*> argv{const_cast<char*>(BRODENHAIM_EXE)};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Kept for TerminalAsBefore to compare with.
    tcgetattr(master_, &before_);
    // Reads all the time, so a program that writes much to its terminal doesn't block on a full
    // buffer. The lock is taken only for the append, not during the read, so TerminalText can get
    // in between.
    reader_ = std::thread([this] {
        char buffer[1024];
        for (;;) {
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                return; // EIO: the program and its terminal are gone
            }
            std::lock_guard<std::mutex> lock(mutex_);
            terminal_.append(buffer, static_cast<size_t>(n));
        }
    });
    return true;
}

std::optional<int> GameRun::WaitForExit(std::chrono::milliseconds timeout)
{
    if (exitCode_) {
        return exitCode_;
    }
    const std::optional<int> code = WaitForChild(pid_, timeout);
    // The child is reaped either way, so the result is stored for later calls. After a timeout
    // this call returns nothing, but the next one returns -1.
    exitCode_ = code.value_or(-1);
    return code;
}

// Before WaitForExit has stored a code, this is only what has arrived so far.
std::string GameRun::TerminalText()
{
    if (exitCode_ && reader_.joinable()) {
        reader_.join(); // all of it has been read once the terminal is gone
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    for (char c : terminal_) {
        // The terminal turns each newline into "\r\n"; dropping the "\r" gives back the text as it
        // was written.
        if (c != '\r') {
            text.push_back(c);
        }
    }
    return text;
}

std::string GameRun::Stdout() const
{
    return ReadWhole(folder_ + "/stdout.txt");
}

std::string GameRun::Stderr() const
{
    return ReadWhole(folder_ + "/stderr.txt");
}

bool GameRun::TerminalAsBefore() const
{
    termios now{};
    if (tcgetattr(master_, &now) != 0) {
        return false;
    }
    // Compared field by field, as the structure also holds line speeds and possibly padding, which
    // don't count here.
    return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag && now.c_cflag == before_.c_cflag &&
           now.c_lflag == before_.c_lflag && std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
}

// ---------------------------------------------------------------------------

std::vector<nlohmann::json> ReadFrameLog(const std::string& path)
{
    std::vector<nlohmann::json> lines;
    std::string text = ReadWhole(path);
    size_t start = 0;
    // Only lines ended by a newline are taken, so a last line still being written is left out:
    // "{}\n{" gives one entry.
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        // Without exceptions a line that is not JSON becomes a discarded value, so entries still
        // match line numbers.
        lines.push_back(nlohmann::json::parse(text.substr(start, end - start), nullptr, false));
        start = end + 1;
    }
    return lines;
}

// The condition is tested before the clock, so it runs at least once, even with a timeout of 0. A
// slow condition can overrun the timeout and still count as met.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
}
