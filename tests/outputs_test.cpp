// What the program writes, when writing fails, and input it must refuse:
// a failed output is never success and never costs the file that was there,
// no file takes the standard descriptors, and outside text is bounded.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "hosts/common/exit_codes.h"
#include "game/state.h"
#include "hosts/common/output/display_image.h"
#include "hosts/common/output/state_json.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Space at frame 0 leaves the title and starts play, and escape at frame 2 ends the game. A
// complete run of it writes two state lines.
const char* const kShortGame = "0 key space\n2 key esc\n";

// Every line of a state file is a whole JSON object; returns how many.
size_t ExpectWholeLines(const std::string& path)
{
    const std::string text = ReadFile(path);
    // An empty file passes as one with no lines. The test for emptiness must come first, since
    // back() on an empty string is undefined.
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "cut last line in " << path;
    size_t count = 0;
    for (const std::string& line : Lines(text)) {
        EXPECT_TRUE(nlohmann::json::accept(line)) << "line " << count + 1 << " of " << path;
        ++count;
    }
    return count;
}

// No temporary file of a replaced output is left in `dir`.
void ExpectNoTemporaryFiles(const std::string& dir)
{
    // A temporary file is known by the dot its name begins with, so a test that puts a dot file of
    // its own in the folder must remove it before calling this.
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
    }
}

bool IsCharDevice(const std::string& path)
{
    struct stat st {};
    // lstat looks at the name itself and does not follow a link, so a device that was replaced by
    // a regular file or by a link to one is noticed. A missing path gives false.
    return lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// A folder the program may read but not write (as root it runs as nobody).
std::string ReadOnlyFolder(const std::string& parent)
{
    const std::string dir = parent + "/ro";
    fs::create_directories(dir);
    // The parent must stay open to other users, or an unprivileged run would be stopped on the way
    // and not at the folder that is meant to refuse it.
    chmod(parent.c_str(), 0755);
    chmod(dir.c_str(), 0555);
    return dir;
}

// Replaces every occurrence from left to right. The search goes on behind the inserted text, so a
// `to` that contains `from` does not loop; `from` must not be empty.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(OutputFailure, TheFirstOneIsOneLineNamingTheFileAndTheRunEndsWithThree)
{
    struct Case {
        const char* what;
        std::vector<std::string> args; // {dir}, {full}, {ro} are filled in
        RunSetup setup;
        std::string message;
        std::function<void(const std::string& dir)> after;
    };
    // A file-size limit on the program makes a write fail with "File too large" after a known
    // number of bytes, without the need for a full disk.
    auto withLimit = [](long long bytes) {
        RunSetup s;
        s.fileSizeLimit = bytes;
        return s;
    };
    RunSetup unprivileged;
    unprivileged.unprivileged = true;
    RunSetup toFull;
    // outputPath is where standard output goes, and its placeholder is filled in for each case.
    // The control run also needs input, because it has replies to write once it is given commands.
    toFull.outputPath = "{full}";
    RunSetup controlToFull = toFull;
    controlToFull.input = "run\nquit\n";
    const Case cases[] = {
        {"state to a full device",
         {"--state", "{full}"},
         {},
         "cannot write {full}: No space left on device",
         [](const std::string& dir) { EXPECT_TRUE(IsCharDevice(dir + "/full")); }},
        {"state on a full disk",
         {"--state", "{dir}/state.jsonl"},
         withLimit(20000),
         "cannot write {dir}/state.jsonl: File too large",
         [](const std::string& dir) { EXPECT_GT(ExpectWholeLines(dir + "/state.jsonl"), 0u); }},
        {"digests past the file-size limit",
         {"--digests", "{dir}/d.txt", "--digest-every", "1"},
         withLimit(3000),
         "cannot write {dir}/d.txt: File too large",
         [](const std::string& dir) {
             const std::string digests = ReadFile(dir + "/d.txt");
             // More than 1000 of the 3000 bytes allowed must remain, so cutting back removes the
             // broken line and not the good ones before it.
             EXPECT_GT(digests.size(), 1000u);
             EXPECT_EQ(digests.back(), '\n') << "cut back to its last whole line";
         }},
        {"text past the file-size limit",
         {"--text", "{dir}/t.txt"},
         withLimit(200),
         "cannot write {dir}/t.txt: File too large",
         [](const std::string& dir) {
             // The text file is replaced as a whole, so a failure must leave the old contents
             // complete and no half-written file beside them.
             EXPECT_EQ(ReadFile(dir + "/t.txt"), "the old text");
             ExpectNoTemporaryFiles(dir);
         }},
        {"text to a full device", {"--text", "{full}"}, {}, "cannot write {full}: No space left on device", nullptr},
        {"text to a folder", {"--text", "{dir}"}, {}, "cannot write {dir}: Is a directory", nullptr},
        {"frames into a read-only folder",
         {"--frames", "{ro}", "--state", "{dir}/rw/state.jsonl"},
         unprivileged,
         "cannot write {ro}: Permission denied",
         [](const std::string& dir) {
             // Refused before any output was made.
             EXPECT_FALSE(fs::exists(dir + "/rw/state.jsonl"));
         }},
        {"frames on a full disk",
         {"--frames", "{dir}/frames"},
         withLimit(4000),
         "cannot write {dir}/frames/000001.png: File too large",
         [](const std::string& dir) { EXPECT_TRUE(fs::is_empty(dir + "/frames")) << "a cut picture was left"; }},
        {"help to a full device", {"--help"}, toFull, "cannot write standard output: No space left on device", nullptr},
        {"control replies to a full device",
         {"--control"},
         controlToFull,
         "cannot write standard output: No space left on device",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = TempDir("output-failure");
        // Escape comes at frame 300, which gives the state, digest and picture outputs enough data
        // to run into their limits.
        WriteFile(dir + "/s.txt", "0 key space\n300 key esc\n");
        WriteFile(dir + "/t.txt", "the old text");
        fs::create_directories(dir + "/rw");
        // The unprivileged run could write here. That is what makes the missing state file in the
        // read-only case meaningful: it was not made because the run was refused, and not because
        // this folder refused it.
        chmod((dir + "/rw").c_str(), 0777);
        const std::string full = MakeFullDevice(dir);
        const std::string ro = ReadOnlyFolder(dir);
        auto fill = [&](const std::string& text) {
            return Replace(Replace(Replace(text, "{dir}", dir), "{full}", full), "{ro}", ro);
        };
        // Everything in the case that may hold a placeholder, joined together, so one search tells
        // whether it needs the full device. Where no device node could be made, such a case is
        // skipped.
        const std::string everything = c.message + c.setup.outputPath + [&] {
            std::string all;
            for (const std::string& a : c.args) {
                all += a;
            }
            return all;
        }();
        if (full.empty() && everything.find("{full}") != std::string::npos) {
            std::cout << "skipped (no device nodes here): " << c.what << "\n";
            continue;
        }
        std::vector<std::string> args;
        // --help is run alone. A control run gets the seed but no script, because --control and
        // --script exclude each other; the remaining cases play the script.
        if (c.args[0] != "--help") {
            args = {"--headless", "--seed", "1"};
            if (c.args[0] != "--control") {
                args.insert(args.end(), {"--script", dir + "/s.txt"});
            }
        }
        for (const std::string& a : c.args) {
            args.push_back(fill(a));
        }
        RunSetup setup = c.setup;
        setup.outputPath = fill(setup.outputPath);
        RunResult r = RunGame(args, setup);
        EXPECT_EQ(r.exitCode, kExitOutputFailed) << r.err;
        // The whole of standard error is compared, so a second message or a second line would fail
        // too.
        EXPECT_EQ(r.err, "brodenhaim: " + fill(c.message) + "\n");
        if (c.after) {
            c.after(dir);
        }
        chmod(ro.c_str(), 0755);
        fs::remove_all(dir);
    }
}

// A headless run in control mode (seed 1 unless the arguments give one),
// talked to through pipes: each reply is waited for, however long it takes.
class ControlRun {
public:
    explicit ControlRun(const std::vector<std::string>& args)
    {
        int in[2];
        int out[2];
        EXPECT_EQ(pipe(in), 0);
        EXPECT_EQ(pipe(out), 0);
        // Output still buffered in this process is written out before the fork, so that the child
        // does not start with a copy of it.
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            // The child gives up the test's ends of the pipes. If it kept the writing end of its
            // own input, it would not see the end of input when the test closes that pipe.
            close(in[1]);
            close(out[0]);
            std::vector<std::string> all = {BRODENHAIM_EXE, "--headless", "--control"};
            all.insert(all.end(), args.begin(), args.end());
            if (std::find(args.begin(), args.end(), "--seed") == args.end()) {
                all.insert(all.end(), {"--seed", "1"});
            }
            std::vector<char*> argv;
            // argv points into the strings of `all`, which must not change from here until execv
            // has read them. The null pointer added after the loop ends the list, as execv
            // requires.
            for (std::string& a : all) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached when execv failed. _exit leaves without running the exit handlers or
            // flushing the buffers that were copied from the test process.
            _exit(127);
        }
        // The test drops the child's ends. While it held the writing end of the output pipe,
        // ReadLine would wait for good after the program had ended and would not see the end of
        // the file.
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    // Finish may already have been called by the test; a second call does nothing but return the
    // stored code.
    ~ControlRun() { Finish(); }

    // Sends a command line; its reply.
    std::string Command(const std::string& line)
    {
        Send(line + "\n");
        return ReadLine();
    }

    // Quits; the exit code.
    int Finish()
    {
        // No child is left, so the code found earlier is returned, or -1 if there was none.
        if (pid_ <= 0) {
            return exitCode_;
        }
        Send("quit\n");
        // The input is closed after quit, so a program that missed the command still meets the end
        // of its input. The output stays open until the program has ended: its last reply is not
        // read, but without a reader that write could end the program by SIGPIPE and spoil the
        // exit code.
        close(input_);
        int status = 0;
        waitpid(pid_, &status, 0);
        close(output_);
        pid_ = -1;
        // A program ended by a signal has no exit code and gives -1.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitCode_;
    }

    // Ends it with a signal; its wait status.
    int Kill(int signal)
    {
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        close(input_);
        close(output_);
        pid_ = -1;
        return status;
    }

private:
    // A short write counts as a failure, so each command arrives whole or the test says so.
    void Send(const std::string& text) { EXPECT_EQ(write(input_, text.data(), text.size()), ssize_t(text.size())); }
    std::string ReadLine()
    {
        std::string line;
        char c = 0;
        // Reading one byte at a time takes nothing beyond the newline, so no buffer has to be kept
        // between replies. If the program ends first, the result is what came before that,
        // possibly nothing.
        while (read(output_, &c, 1) == 1 && c != '\n') {
            line.push_back(c);
        }
        return line;
    }

    // A value of 0 or less means that there is no child to stop or wait for.
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int exitCode_ = -1;
};

// A disk that fills up: a small tmpfs of the test's own, in a mount
// namespace of this test process (so nobody else sees it), where it may
// make one.
TEST(OutputFailure, AFullDiskIsOneLineAndLeavesNoCutFile)
{
    // Mounts in a new namespace may still be shared with the one it was copied from, so the whole
    // tree is made private before anything is mounted. Both calls need privileges, and without
    // them the test is skipped.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << "no mount namespace of its own here";
    }
    struct Case {
        const char* what;
        std::vector<std::string> args; // {disk} is filled in
        std::string message;           // its start; it ends with the reason
        bool fill;                     // the disk full before the run starts
        std::function<void(const std::string& disk)> after;
    };
    const Case cases[] = {
        {"state lines",
         {"--state", "{disk}/state.jsonl"},
         "cannot write {disk}/state.jsonl: ",
         false,
         [](const std::string& disk) { EXPECT_GT(ExpectWholeLines(disk + "/state.jsonl"), 0u); }},
        {"digests",
         {"--digests", "{disk}/d.txt", "--digest-every", "1"},
         "cannot write {disk}/d.txt: ",
         false,
         [](const std::string& disk) { EXPECT_EQ(ReadFile(disk + "/d.txt").back(), '\n'); }},
        {"pictures",
         {"--frames", "{disk}/frames"},
         "cannot write {disk}/frames/",
         false,
         [](const std::string& disk) {
             ExpectNoTemporaryFiles(disk + "/frames");
             for (const auto& entry : fs::directory_iterator(disk + "/frames")) {
                 png_image png{};
                 png.version = PNG_IMAGE_VERSION;
                 // Room for one 320 x 200 picture with three bytes a pixel. A file cut short can
                 // still have a good header, so the pixels have to be decoded to the end to tell.
                 std::vector<uint8_t> pixels(320 * 200 * 3);
                 const bool header = png_image_begin_read_from_file(&png, entry.path().c_str()) != 0;
                 png.format = PNG_FORMAT_RGB;
                 EXPECT_TRUE(header && png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) != 0)
                     << "a cut picture: " << entry.path();
             }
         }},
        {"the text screen over an old one",
         {"--text", "{disk}/t.txt"},
         "cannot write {disk}/t.txt: ",
         true,
         [](const std::string& disk) {
             EXPECT_EQ(ReadFile(disk + "/t.txt"), "the old text");
             ExpectNoTemporaryFiles(disk);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = TempDir("full-disk");
        const std::string disk = dir + "/disk";
        fs::create_directories(disk);
        // 64 KiB is little enough for the state lines, digests or pictures of 300 frames to fill
        // it in mid-run. The text case fills it beforehand.
        ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
        WriteFile(dir + "/s.txt", "0 key space\n300 key esc\n");
        WriteFile(disk + "/t.txt", "the old text");
        if (c.fill) {
            std::ofstream filler(disk + "/.filler", std::ios::binary);
            const std::string block(4096, 'x');
            // The flush sends each block to the disk at once, so a lack of space shows in this
            // loop and does not stay hidden in the stream's buffer. The loop ends at the first
            // block that does not fit.
            while (filler.write(block.data(), block.size()) && filler.flush()) {
            }
        }
        std::vector<std::string> args = {"--headless", "--seed", "1", "--script", dir + "/s.txt"};
        for (const std::string& a : c.args) {
            args.push_back(Replace(a, "{disk}", disk));
        }
        RunResult r = RunGame(args);
        EXPECT_EQ(r.exitCode, kExitOutputFailed) << r.err;
        const std::string start = "brodenhaim: " + Replace(c.message, "{disk}", disk);
        const std::string end = "No space left on device\n";
        // The picture at which the disk runs full is not known beforehand, so the start and the
        // end of the message are compared separately. rfind with position 0 asks whether the text
        // begins with `start`.
        EXPECT_EQ(r.err.rfind(start, 0), 0u) << r.err;
        EXPECT_TRUE(r.err.size() > end.size() && r.err.compare(r.err.size() - end.size(), end.size(), end) == 0)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        if (c.fill) {
            // The filler's name begins with a dot and would be taken for a forgotten temporary
            // file.
            fs::remove(disk + "/.filler");
        }
        c.after(disk);
        // The tmpfs has to be unmounted before remove_all, because a folder that is still a mount
        // point cannot be removed. The detaching form works even if something in it is still in
        // use.
        umount2(disk.c_str(), MNT_DETACH);
        fs::remove_all(dir);
    }
}

TEST(OutputFailure, AFileAnotherRunIsWritingIsLeftAsItIsAndTheRunEndsWithThree)
{
    const std::string dir = TempDir("one-writer");
    const std::string file = dir + "/out.txt";
    WriteFile(dir + "/s.txt", kShortGame);
    const std::string message = "brodenhaim: cannot write " + file + ": another run is writing it\n";
    for (const char* option : {"--state", "--digests"}) {
        SCOPED_TRACE(option);
        {
            // Another process holds the lock: the file is not touched.
            WriteFile(file, "what the other run wrote\n");
            // flock locks belong to the opened file, so this lock stands against the program's own
            // opening of it just as another run's would. Close-on-exec keeps the program from
            // inheriting the descriptor, so closing it here releases the lock.
            const int held = open(file.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
            RunResult r = RunGame({"--headless", "--seed", "1", "--script", dir + "/s.txt", option, file});
            EXPECT_EQ(r.exitCode, 3);
            EXPECT_EQ(r.err, message);
            // Unchanged contents mean that the program asks for the lock before it empties the
            // file.
            EXPECT_EQ(ReadFile(file), "what the other run wrote\n");
            close(held);
        }
        {
            // Two real runs: the second ends at once, the first goes on.
            ControlRun first({option, file});
            // The reply is waited for so that the first run has its output open, and locked,
            // before the second one starts.
            ASSERT_EQ(first.Command("run"), "ok frame=0 phase=title");
            RunResult second = RunGame({"--headless", "--seed", "1", "--script", dir + "/s.txt", option, file});
            EXPECT_EQ(second.exitCode, 3);
            EXPECT_EQ(second.err, message);
            // Quitting a game that has not ended gives 255. The digest file must then close with
            // the first run's own last line, which shows that the refused run did not disturb a
            // file still being written.
            EXPECT_EQ(first.Finish(), 255);
            if (std::string(option) == "--digests") {
                EXPECT_NE(ReadFile(file).find("\nend frame 0 exit 255"), std::string::npos) << ReadFile(file);
            }
        }
        // Once the writer has ended, the file is free.
        RunResult after = RunGame({"--headless", "--seed", "1", "--script", dir + "/s.txt", option, file});
        EXPECT_EQ(after.exitCode, 0) << after.err;
    }
    fs::remove_all(dir);
}

TEST(Control, EveryEndedFrameIsInTheFilesBeforeTheReply)
{
    const std::string dir = TempDir("control-files");
    ControlRun run({"--state", dir + "/state.jsonl", "--digests", dir + "/d.txt", "--digest-every", "1"});
    ASSERT_EQ(run.Command("run"), "ok frame=0 phase=title");
    EXPECT_EQ(run.Command("key space"), "ok");
    // The files are read while the program waits for its next command, so nothing can depend on
    // buffers being written at exit. After 7 frames there must be 7 state lines, and after 7 more
    // there must be 14.
    for (size_t ended : {7u, 14u}) {
        ASSERT_EQ(run.Command("run 7"), "ok frame=" + std::to_string(ended) + " phase=play");
        EXPECT_EQ(ExpectWholeLines(dir + "/state.jsonl"), ended);
        // The blank after the number is part of the comparison, so "frame 7 " does not match a
        // line for frame 70.
        EXPECT_EQ(Lines(ReadFile(dir + "/d.txt")).back().rfind("frame " + std::to_string(ended) + " ", 0), 0u);
    }
    EXPECT_EQ(run.Finish(), 255);
    fs::remove_all(dir);
}

// A run refused before it starts leaves every file as it was: every input
// is read and every output checked before the first one is made.
TEST(OutputFailure, ARefusedRunLeavesEveryFileAsItWas)
{
    struct Case {
        const char* what;
        std::vector<std::string> args; // {dir} is filled in
        // 3 is for an output that cannot be made, and 2 for arguments that contradict each other.
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {"digests into a missing folder",
         {"--state", "{dir}/keep.jsonl", "--digests", "{dir}/missing/d.txt"},
         3,
         "cannot write {dir}/missing/d.txt: No such file or directory"},
        {"frames onto a device",
         {"--state", "{dir}/keep.jsonl", "--frames", "/dev/null"},
         3,
         "cannot make the folder /dev/null: Not a directory"},
        {"text onto a folder", {"--state", "{dir}/keep.jsonl", "--text", "{dir}"}, 3, "cannot write {dir}: Is a directory"},
        {"two outputs on one file",
         {"--state", "{dir}/keep.jsonl", "--digests", "{dir}/keep.jsonl"},
         2,
         "--state and --digests name one file, {dir}/keep.jsonl; give each output a file of its own"},
        {"one file by two names",
         {"--text", "{dir}/new.txt", "--digests", "{dir}/sub/../new.txt"},
         2,
         "--digests and --text name one file, {dir}/new.txt; give each output a file of its own"},
        {"an output on the script",
         {"--state", "{dir}/mine.txt"},
         2,
         "--state names the --script file {dir}/mine.txt, which it would overwrite"},
        {"an output on the script through a link",
         {"--text", "{dir}/link.txt"},
         2,
         "--text names the --script file {dir}/link.txt, which it would overwrite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = TempDir("refused");
        // The folder exists so that {dir}/sub/../new.txt is a usable path. new.txt itself does not
        // exist yet, so the two names must be recognised as one file from their paths alone.
        fs::create_directories(dir + "/sub");
        const std::string game = "seed 5\n0 key space\n300 key esc\n";
        WriteFile(dir + "/mine.txt", game);
        // Most cases name this file as a perfectly good --state output beside the bad argument. It
        // must keep its line, so no output may be emptied before all of them have been checked.
        WriteFile(dir + "/keep.jsonl", "{\"frame\":1}\n");
        fs::create_symlink(dir + "/mine.txt", dir + "/link.txt");
        std::vector<std::string> args = {"--headless", "--script", dir + "/mine.txt"};
        for (const std::string& a : c.args) {
            args.push_back(Replace(a, "{dir}", dir));
        }
        RunResult r = RunGame(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.err, "brodenhaim: " + Replace(c.message, "{dir}", dir) + "\n");
        EXPECT_EQ(ReadFile(dir + "/mine.txt"), game);
        EXPECT_EQ(ReadFile(dir + "/keep.jsonl"), "{\"frame\":1}\n");
        EXPECT_FALSE(fs::exists(dir + "/new.txt"));
        fs::remove_all(dir);
    }
    // A device takes any number of outputs.
    const std::string dir = TempDir("refused-null");
    WriteFile(dir + "/s.txt", "0 key space\n300 key esc\n");
    // /dev/null takes two outputs at once, so neither the rule against sharing a file nor the
    // one-writer lock may apply to it.
    RunResult r = RunGame({"--headless", "--script", dir + "/s.txt", "--state", "/dev/null", "--digests", "/dev/null"});
    EXPECT_EQ(r.exitCode, pc::kExitNormal) << r.err;
}

TEST(OutputFailure, AScreenThatCannotBeWrittenLeavesWhatWasThereAndTheSessionGoesOn)
{
    struct Case {
        const char* what;
        std::string target; // {dir}, {full}, {ro} are filled in
        RunSetup setup;
        std::string reply; // empty: ok
    };
    RunSetup limited;
    // The title picture needs more than 4000 bytes, so it fails partway through and not at the
    // first byte.
    limited.fileSizeLimit = 4000;
    RunSetup unprivileged;
    unprivileged.unprivileged = true;
    const Case cases[] = {
        {"an old picture on a full disk", "{dir}/old.png", limited, "error cannot write {dir}/old.png: File too large"},
        {"a full device", "{full}", {}, "error cannot write {full}: No space left on device"},
        {"an old picture in a read-only folder", "{ro}/old.png", unprivileged,
         "error cannot write {ro}/old.png: Permission denied"},
        {"a folder", "{dir}/sub", {}, "error cannot write {dir}/sub: Is a directory"},
        {"a link to an old picture", "{dir}/link.png", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = TempDir("screen-failure");
        const std::string full = MakeFullDevice(dir);
        if (full.empty() && c.target == "{full}") {
            std::cout << "skipped (no device nodes here): " << c.what << "\n";
            continue;
        }
        const std::string ro = ReadOnlyFolder(dir);
        auto fill = [&](const std::string& text) {
            return Replace(Replace(Replace(text, "{dir}", dir), "{full}", full), "{ro}", ro);
        };
        for (const std::string& old : {dir + "/old.png", ro + "/old.png"}) {
            WriteFile(old, "the old picture");
            // 0640 is not what a newly made file usually gets, so finding it again later shows
            // that the permissions were carried over to the new picture.
            chmod(old.c_str(), 0640);
        }
        fs::create_directories(dir + "/sub");
        // The link is relative, so its target has to be looked up from the link's folder and not
        // from where the program was started.
        fs::create_symlink("old.png", dir + "/link.png");
        const std::string target = fill(c.target);
        RunSetup setup = c.setup;
        // Four commands and four replies. The second is the one under test, and the answer to
        // `state` after it shows that the session survived the failure.
        setup.input = "run\nscreen " + target + "\nstate\nquit\n"; // the title picture
        RunResult r = RunGame({"--headless", "--control", "--seed", "1"}, setup);
        const std::vector<std::string> replies = Lines(r.out);
        ASSERT_EQ(replies.size(), 4u) << r.out << r.err;
        EXPECT_EQ(replies[1], c.reply.empty() ? "ok" : fill(c.reply));
        EXPECT_EQ(replies[2].substr(0, 4), "ok {");
        // The code is that of an ordinary quit, so a failed screen command does not turn the
        // session into a failed run.
        EXPECT_EQ(r.exitCode, pc::kExitBreak);
        if (c.reply.empty()) {
            // The link stays a link; the picture it names is replaced and
            // keeps its permissions.
            EXPECT_TRUE(fs::is_symlink(dir + "/link.png"));
            // Bytes 1 to 3 of a PNG file spell its name, after one byte that is not text.
            EXPECT_EQ(ReadFile(dir + "/old.png").substr(1, 3), "PNG");
            EXPECT_EQ(fs::status(dir + "/old.png").permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        } else {
            EXPECT_EQ(ReadFile(dir + "/old.png"), "the old picture");
            EXPECT_EQ(ReadFile(ro + "/old.png"), "the old picture");
            EXPECT_TRUE(fs::is_directory(dir + "/sub"));
            EXPECT_TRUE(full.empty() || IsCharDevice(full));
        }
        size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) {
            ++entries;
        }
        // The four are old.png, link.png and the folders sub and ro; the full device makes a fifth
        // where it could be made.
        EXPECT_EQ(entries, 4u + (full.empty() ? 0 : 1)) << "no temporary file is left";
        // Deleting the old picture inside needs write permission on the folder, which a test not
        // run as root has given up.
        chmod(ro.c_str(), 0755);
        fs::remove_all(dir);
    }
}

TEST(StandardDescriptors, NoFileTakesThemAndControlNeedsInputAndOutput)
{
    struct Case {
        const char* what;
        std::vector<int> closed;
        std::vector<std::string> args; // {dir} is filled in
        int exitCode;
        std::string message; // on standard error, if any
        size_t stateLines;
    };
    // A newly opened file gets the lowest free descriptor. With standard output closed, the state
    // file could become descriptor 1, and the report printed for --memory 0 would land in it as a
    // line that is not JSON; the case therefore expects no lines at all. With all three closed,
    // the short game must still write its two.
    const Case cases[] = {
        {"output closed: the report of the runtime error is not a state line",
         {1},
         {"--memory", "0", "--script", "{dir}/s.txt", "--state", "{dir}/state.jsonl"},
         pc::kExitOutOfMemory,
         "",
         0},
        {"everything closed", {0, 1, 2}, {"--script", "{dir}/s.txt", "--state", "{dir}/state.jsonl"}, pc::kExitNormal, "", 2},
        {"control without output", {1}, {"--control", "--state", "{dir}/state.jsonl"}, kExitBadInput,
         "brodenhaim: --control needs standard input and output open\n", 0},
        {"control without input", {0}, {"--control"}, kExitBadInput,
         "brodenhaim: --control needs standard input and output open\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = TempDir("descriptors");
        WriteFile(dir + "/s.txt", kShortGame);
        // The file is made beforehand, so it can be read and counted even in the cases where the
        // run is refused before writing.
        WriteFile(dir + "/state.jsonl", "");
        std::vector<std::string> args = {"--headless", "--seed", "1"};
        for (const std::string& a : c.args) {
            args.push_back(Replace(a, "{dir}", dir));
        }
        RunSetup setup;
        setup.closed = c.closed;
        setup.input = "run\nquit\n";
        RunResult r = RunGame(args, setup);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // With standard error closed there is nowhere for a message to arrive, so it is compared
        // only when it was left open.
        if (std::find(c.closed.begin(), c.closed.end(), 2) == c.closed.end()) {
            EXPECT_EQ(r.err, c.message);
        }
        EXPECT_EQ(ExpectWholeLines(dir + "/state.jsonl"), c.stateLines);
        fs::remove_all(dir);
    }
}

TEST(InputBounds, AScriptFarLargerThanAGameIsRefusedNamingTheLimit)
{
    const std::string dir = TempDir("bounds");
    const std::string game = "0 key space\n1 key esc\n";
    // 16 MiB, or 16777216 bytes. One script is padded with blanks to exactly this size and must be
    // accepted; the other has one byte more and must not be.
    const size_t limit = 16u << 20;
    std::string padding(limit - game.size(), ' ');
    // A newline every 80 bytes makes the padding many blank lines, so the size of the file is
    // tested and not the length of a line.
    for (size_t i = 80; i < padding.size(); i += 80) {
        padding[i] = '\n';
    }
    WriteFile(dir + "/just.txt", game + padding);
    WriteFile(dir + "/over.txt", game + padding + " ");
    struct Case {
        std::string script;
        int exitCode;
        std::string message;
    };
    // /dev/zero has no end and no useful size, so the program has to stop reading once it is past
    // the limit.
    const Case cases[] = {
        {"/dev/zero", 2, "brodenhaim: script /dev/zero is larger than 16 MiB, far more than a game's input\n"},
        {dir + "/over.txt", 2, "brodenhaim: script " + dir + "/over.txt is larger than 16 MiB, far more than a game's input\n"},
        {dir + "/just.txt", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        RunResult r = RunGame({"--headless", "--seed", "1", "--script", c.script});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.message);
    }
    fs::remove_all(dir);
}

TEST(InputBounds, RunningOutOfMemoryIsOneLineAndExitCodeFour)
{
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves far more address space than the limit set below, so the
    // program could not run under it.
    GTEST_SKIP() << "the sanitizer's own memory needs no limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the sanitizer's own memory needs no limit";
#endif
#endif
    // The largest script, of the shortest lines: more than the limit holds.
    const std::string dir = TempDir("memory-limit");
    std::string script = "0 key space\n";
    // Each line adds ten bytes, and the condition stops before 16 MiB would be passed. The script
    // is therefore within the size limit, and its roughly 1.7 million commands are what uses up
    // the memory.
    while (script.size() + 10 <= (16u << 20)) {
        script += "1 mouse 1\n";
    }
    WriteFile(dir + "/s.txt", script);
    RunSetup setup;
    // 150 MiB, enough for the program to start and read the file but not to hold all the commands.
    setup.memoryLimit = 150ll << 20;
    RunResult r = RunGame({"--headless", "--script", dir + "/s.txt", "--max-frames", "1"}, setup);
    EXPECT_EQ(r.exitCode, kExitInternalError);
    EXPECT_EQ(r.err, "brodenhaim: out of memory\n");
    fs::remove_all(dir);
}

TEST(InputBounds, MessagesQuoteAShortExcerptWithEveryByteShown)
{
    using namespace std::string_literals;
    // 10 MiB is below the script limit, so the script is read and it is the word that gets
    // reported, cut to 40 characters and three dots.
    const std::string huge(10 << 20, 'x');
    const std::string cut = std::string(40, 'x') + "...";
    struct Case {
        std::string script;
        std::string message;
    };
    // The s after the second literal makes it a std::string of full length; as a plain C string it
    // would end at its zero byte and the escape \x00 would not be tested.
    const Case cases[] = {
        {"1 key " + huge + "\n", "brodenhaim: script {s}: line 1: unknown key '" + cut + "'\n"},
        {"1 ju\0mp 3\n"s, "brodenhaim: script {s}: line 1: unknown command 'ju\\x00mp'\n"},
        {"# fine\n12\x01 key a\n", "brodenhaim: script {s}: line 2: '12\\x01' is not a frame number\n"},
        {"1 mouse " + huge + "\n", "brodenhaim: script {s}: line 1: mouse: '" + cut + "' is not an integer\n"},
    };
    const std::string dir = TempDir("excerpt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 60));
        WriteFile(dir + "/s.txt", c.script);
        RunResult r = RunGame({"--headless", "--script", dir + "/s.txt"});
        EXPECT_EQ(r.exitCode, kExitBadInput);
        EXPECT_EQ(r.err, Replace(c.message, "{s}", dir + "/s.txt"));
    }
    fs::remove_all(dir);

    // Control lines: a reply each, however long or odd the line.
    const std::string input = "key " + std::string(1 << 20, 'a') + "\n" + "bo\0gus\n"s + "run " + huge.substr(0, 50) +
                              "\n" + "run 00000000000000000000002\n" + "quit\n";
    RunResult r = RunGame({"--headless", "--control", "--seed", "1"}, input);
    const std::vector<std::string> replies = Lines(r.out);
    // Five lines and five replies: the rest of the overlong line has to be skipped and not read as
    // further commands. The refused key line pressed nothing, so `run` with its many zeros, which
    // means 2, is accepted but stays at the title with frame 0.
    ASSERT_EQ(replies.size(), 5u) << r.out.substr(0, 500);
    EXPECT_EQ(replies[0], "error a command line is at most 65536 bytes");
    EXPECT_EQ(replies[1], "error unknown command 'bo\\x00gus'");
    EXPECT_EQ(replies[2], "error run: '" + cut + "' is not a frame count");
    EXPECT_EQ(replies[3], "ok frame=0 phase=title");
    EXPECT_EQ(replies[4], "ok");
}

// A # begins a comment in a script, so the character is given by its code, 35. The long rows of
// zeros go beyond the digits of the number types, so a parser that counts digits and not the value
// would refuse them.
TEST(ScriptNumbers, LeadingZerosAreAllowedEverywhereAndHashIsTypedAsItsCode)
{
    struct Case {
        const char* line; // at frame 3
        const char* field;
        int value;
    };
    const Case cases[] = {
        {"0000000000000000000000003 key 35", "lastKey", '#'},
        {"3 key 000000000000000000000000035", "lastKey", '#'},
        {"3 mouse 00000000000000000000000200", "mouseX", 200},
        {"3 buttons 0000000000000000000000002", "mouseButtons", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string dir = TempDir("zeros");
        // A byte-order mark before the first line, as some editors write it.
        WriteFile(dir + "/s.txt", std::string("\xEF\xBB\xBF" "00000000000000000000 key space\n") + c.line + "\n4 key esc\n");
        RunResult r = RunGame({"--headless", "--seed", "1", "--script", dir + "/s.txt", "--state", dir + "/st.jsonl"});
        EXPECT_EQ(r.exitCode, pc::kExitNormal) << r.err;
        const std::vector<nlohmann::json> states = ReadStateLines(dir + "/st.jsonl");
        // Escape at frame 4 ends the game with four state lines, for frames 1 to 4, so the line
        // for frame 3 is at index 2.
        ASSERT_EQ(states.size(), 4u);
        EXPECT_EQ(states[2][c.field], c.value);
        fs::remove_all(dir);
    }
}

TEST(Control, QuitAndTheEndOfInputEndWithTheGamesCodeOnceItHasEnded)
{
    struct Case {
        const char* input;
        int exitCode;
    };
    // Ending by quit and ending because the input ran out must agree. What decides the code is
    // whether the game itself was over by then: before that it is the break code, and after escape
    // and the frames that finish the game it is the normal one.
    const Case cases[] = {
        {"quit\n", pc::kExitBreak},
        {"", pc::kExitBreak},
        {"key space\nrun 2\nquit\n", pc::kExitBreak},
        {"key space\nrun\nkey esc\nrun\nrun\nquit\n", pc::kExitNormal},
        {"key space\nrun\nkey esc\nrun\nrun\n", pc::kExitNormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        RunResult r = RunGame({"--headless", "--control", "--seed", "1"}, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode);
    }
}

TEST(StateFile, ASignalLeavesEveryEndedFrameAsAWholeLine)
{
    // The run is held in the middle of frame 100: its picture (the 101st,
    // after the title) goes to a pipe that takes less than a picture. By
    // then 99 frames have ended, their lines still in the buffer.
    constexpr size_t kEnded = 99;
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        const std::string dir = TempDir("signal");
        WriteFile(dir + "/s.txt", "0 key space\n");
        fs::create_directories(dir + "/frames");
        const std::string held = dir + "/frames/000101.png";
        ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
        // Opening for reading without blocking succeeds although there is no writer yet. With a
        // reader in place, the program's own opening of the pipe does not hang either; it stops
        // later, in the middle of its write.
        const int pipe = open(held.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(pipe, 0);
        // With room for only 4096 bytes the picture does not fit, and as nothing here reads the
        // pipe, the program stays blocked in that write.
        ASSERT_GT(fcntl(pipe, F_SETPIPE_SZ, 4096), 0);
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const std::string exe = BRODENHAIM_EXE;
            const std::string state = dir + "/state.jsonl";
            const std::string script = dir + "/s.txt";
            const std::string frames = dir + "/frames";
            execl(exe.c_str(), exe.c_str(), "--headless", "--seed", "5", "--script", script.c_str(), "--state",
                  state.c_str(), "--frames", frames.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        pollfd ready{pipe, POLLIN, 0};
        // Wait without a time limit for the first bytes of the picture. Once they are there, the
        // program is known to be in frame 100, so the signal does not depend on timing.
        ASSERT_EQ(poll(&ready, 1, -1), 1) << "the picture never came";
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        close(pipe);
        // The buffered lines are saved, yet the parent must still see a death by that signal and
        // not an ordinary exit.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "ends as the signal ends it";
        const size_t lines = ExpectWholeLines(dir + "/state.jsonl");
        // SIGKILL cannot be caught, so the program has no chance to write out its buffer. The
        // lines that did reach the file must still be whole, which was checked above.
        if (sig == SIGKILL) {
            EXPECT_LE(lines, kEnded); // what the buffer held is lost
        } else {
            EXPECT_EQ(lines, kEnded);
        }
        fs::remove_all(dir);
    }
}

// The state line has two producers: FormatGameStateLine, which writes into a fixed buffer, and the
// JSON object from GameStateJson. The object's own printing is the reference for names, order and
// number format, so a field added to one of them must be added to the other.
TEST(StateFile, LinesAreWhatTheJsonObjectPrintsByteForByte)
{
    BootForTest();
    // A fixed seed, so a failure with the random bytes can be repeated.
    std::mt19937 random(1996);
    struct Case {
        const char* what;
        std::function<void()> fill;
    };
    const Case cases[] = {
        {"zero", [] { std::memset(&gameState, 0, sizeof gameState); }},
        {"all ones (lives -1)", [] { std::memset(&gameState, 0xFF, sizeof gameState); }},
        {"top bits (lives -32640)", [] { std::memset(&gameState, 0x80, sizeof gameState); }},
        {"random bytes",
         [&random] {
             auto* bytes = reinterpret_cast<unsigned char*>(&gameState);
             for (size_t i = 0; i < sizeof gameState; ++i) {
                 bytes[i] = static_cast<unsigned char>(random());
             }
         }},
    };
    for (const Case& c : cases) {
        // The last is the largest 32-bit number, ten digits long. With the extreme field values it
        // tests that the longest line fits in kStateLineMax.
        for (uint32_t frame : {0u, 1u, 4294967295u}) {
            SCOPED_TRACE(testing::Message() << c.what << ", frame " << frame);
            c.fill();
            char line[kStateLineMax];
            const size_t size = FormatGameStateLine(line, frame);
            // The line is taken by its returned size and includes the newline, which dump does not
            // add.
            EXPECT_EQ(std::string(line, size), GameStateJson(frame).dump() + "\n");
        }
    }
    // The state is global, and tests that follow in this process must not start from the random
    // bytes.
    gameState = GameState{};
}

// The pixels of a PNG file as RGB, and whether it is a palette file.
RgbImage ReadPng(const std::string& path, bool& palette)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    RgbImage image;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        ADD_FAILURE() << png.message;
        // Width and height are still 0 here, so the caller's size check stops the test before it
        // touches the pixels.
        return image;
    }
    // This has to be read before the format is overwritten: after png_image_begin_read_from_file
    // the field describes the file, and from the next line on it says what the pixels are
    // converted to.
    palette = (png.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    // The size macro works from the format as well as the dimensions, so it gives three bytes a
    // pixel only now that RGB has been set.
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr);
    return image;
}

TEST(Pictures, PaletteFilesShowTheColoursOfTheDisplay)
{
    BootForTest();
    const std::string dir = TempDir("pictures");
    for (int i = 0; i < 320 * 200; ++i) {
        pc::vgaMemory[i] = static_cast<uint8_t>(i * 7 + i / 320);
    }
    for (int i = 0; i < 256; ++i) {
        // Red holds the low six bits of the index and blue the high six, so all 256 colours differ
        // and a pixel drawn with a wrong palette entry cannot pass.
        pc::machine.dac[i] = {static_cast<uint8_t>(i % 64), static_cast<uint8_t>(63 - i % 64),
                              static_cast<uint8_t>(i / 4)};
    }
    pc::machine.textScreen[0] = pc::TextCell{'A', 0x1E}; // yellow on blue
    // Cell 81 is row 1, column 1 of the 80 columns. Characters are 8 x 8 pixels, so its top left
    // pixel is 640 * 8 + 8, the one checked below; it lies outside the shape of the # and shows
    // the red background.
    pc::machine.textScreen[81] = pc::TextCell{'#', 0x4F}; // white on red
    struct Case {
        const char* what;
        uint8_t mode;
        int width;
        std::vector<std::pair<int, std::array<uint8_t, 3>>> pixels; // spot checks: index, colour
    };
    const Case cases[] = {
        {"graphics", pc::kGraphicsMode, 320, {}},
        {"text", pc::kTextMode, 640, {{0, {0, 0, 170}}, {640 * 8 + 8, {170, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pixels, the palette and the text were all set up once; the mode alone decides which
        // of them the picture shows.
        pc::machine.videoMode = c.mode;
        std::string error;
        ASSERT_TRUE(WritePng(dir + "/p.png", CaptureDisplayIndexed(pc::machine), error)) << error;
        bool palette = false;
        const RgbImage read = ReadPng(dir + "/p.png", palette);
        EXPECT_TRUE(palette);
        ASSERT_EQ(read.width, c.width);
        ASSERT_EQ(read.height, 200);
        if (c.mode == pc::kGraphicsMode) {
            for (int i = 0; i < 320 * 200; ++i) {
                const auto& dac = pc::machine.dac[pc::vgaMemory[i]];
                // The DAC holds six bits a colour and the file eight, so the expected value goes
                // through the same widening as the display.
                ASSERT_EQ(read.rgb[3 * i], Dac6To8(dac[0])) << i;
                ASSERT_EQ(read.rgb[3 * i + 1], Dac6To8(dac[1])) << i;
                ASSERT_EQ(read.rgb[3 * i + 2], Dac6To8(dac[2])) << i;
            }
        }
        for (const auto& [index, colour] : c.pixels) {
            EXPECT_EQ(read.rgb[3 * index], colour[0]);
            EXPECT_EQ(read.rgb[3 * index + 1], colour[1]);
            EXPECT_EQ(read.rgb[3 * index + 2], colour[2]);
        }
        // The picture written through a palette must equal the one captured directly in RGB, pixel
        // for pixel, in both modes.
        EXPECT_EQ(read.rgb, CaptureDisplay(pc::machine).rgb);
    }
    fs::remove_all(dir);
}

} // namespace
