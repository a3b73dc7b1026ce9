/*
 * Supports tests in two ways: it resets the in-process game to a known state, or it runs the
 * executable as a child process and collects its exit code and output. A child run passes through
 * files in a temporary folder: input is written before the fork, output is read back after the
 * wait, then the folder is removed. Children inherit the environment that a static object here
 * points at a private home before main begins.
 */
#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/state.h"
#include "render/surfaces.h"

void TestHost::AwaitInput()
{
    ADD_FAILURE() << "the game waited for a key that the test did not type";
    pc::machine.TypeCode(pc::kEscKey);
}

// The one static host is reassigned on each call, so its counters return to zero and references
// from earlier calls see the reset too.
TestHost& BootForTest(uint32_t heapBytes)
{
    static TestHost host;
    host = TestHost{};
    pc::Boot(&host, heapBytes);
    gameState = GameState{};
    AllocateBuffers();
    ClearSurface(workBuffer);
    ClearSurface(backgroundBuffer);
    return host;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", "",
// "b".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<nlohmann::json> ReadStateLines(const std::string& path)
{
    std::vector<nlohmann::json> states;
    for (const std::string& line : Lines(ReadFile(path))) {
        states.push_back(nlohmann::json::parse(line));
    }
    return states;
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The process id keeps parallel test processes apart. Within one process, asking for the same name
// again deletes the earlier folder and its contents.
std::string TempDir(const std::string& name)
{
    std::string dir = std::filesystem::temp_directory_path().string() + "/brodenhaim-test-" +
                      std::to_string(getpid()) + "-" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

namespace {

// The programs under test never see the preferences and folders of whoever
// runs the tests: they get a home of their own, removed at the end.
struct OwnHome {
    OwnHome() : dir(TempDir("home"))
    {
        setenv("HOME", dir.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir + "/.config").c_str(), 1);
        unsetenv("XDG_DATA_HOME");
    }
    ~OwnHome()
    {
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
};
const OwnHome ownHome;

} // namespace

RunResult RunGame(const std::vector<std::string>& args, const std::string& input)
{
    RunSetup setup;
    setup.input = input;
    return RunGame(args, setup);
}

RunResult RunGame(const std::vector<std::string>& args, const RunSetup& setup)
{
    static int counter = 0;
    std::string dir = TempDir("run" + std::to_string(++counter));
    std::string inPath = dir + "/stdin";
    std::string outPath = setup.outputPath.empty() ? dir + "/stdout" : setup.outputPath;
    std::string errPath = dir + "/stderr";
    WriteFile(inPath, setup.input);
    std::fflush(nullptr); // nothing buffered may be written twice
    pid_t pid = fork();
    if (pid == 0) {
        std::freopen(inPath.c_str(), "r", stdin);
        std::freopen(outPath.c_str(), "w", stdout);
        std::freopen(errPath.c_str(), "w", stderr);
        // Closing comes after the redirections, because a reopened stream could otherwise take a
        // freed lower descriptor.
        for (int fd : setup.closed) {
            close(fd);
        }
        if (setup.fileSizeLimit >= 0) {
            // As `prlimit --fsize` sets it: the program itself must turn
            // the signal into a failed write.
            const rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit), static_cast<rlim_t>(setup.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (setup.memoryLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(setup.memoryLimit), static_cast<rlim_t>(setup.memoryLimit)};
            setrlimit(RLIMIT_AS, &limit);
        }
        // The group goes first: once the user id is dropped, the process may no longer change its
        // group.
        if (setup.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(126);
        }
        std::vector<char*> argv;
        std::string exe = BRODENHAIM_EXE;
        argv.push_back(exe.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // Reached only if execv fails. _exit skips static destructors, so the child does not
        // delete the home folder its parent still uses.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult result;
    // A child ended by a signal has no exit code and reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = setup.outputPath.empty() ? ReadFile(outPath) : "";
    result.err = ReadFile(errPath);
    std::filesystem::remove_all(dir);
    return result;
}

std::string MakeFullDevice(const std::string& dir)
{
    const std::string path = dir + "/full";
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        return "";
    }
    return path;
}
