/*
 * Plays the headless game inside the fuzzer's own process, one run after another. RunHeadless puts
 * memory files in place of the three standard streams, boots a new host and enters the game; the
 * exit function jumps back out of the game, and the streams are restored before the captured text
 * is returned. Jump target, exit code, host and memory files are shared by all runs, so runs must
 * not overlap or nest.
 */
#include "fuzz_support.h"

#include <sanitizer/common_interface_defs.h>
#include <stdio_ext.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "game/main_sequence.h"
#include "game/state.h"
#include "hosts/headless/headless_host.h"
#include "platform/machine.h"

namespace {

// Valid only while the RunHeadless call that filled it is still active. The exit code is kept
// outside that function, as a local changed after setjmp would be indeterminate after the jump.
std::jmp_buf runEnded;
int runExitCode = 0;

[[noreturn]] void EndRun(int exitCode)
{
    runExitCode = exitCode;
    std::longjmp(runEnded, 1);
}

// A file in memory standing in for one of the standard streams.
class MemoryFile {
public:
    explicit MemoryFile(const char* name) : fd_(memfd_create(name, 0))
    {
        if (fd_ < 0) {
            std::perror("memfd_create");
            std::abort();
        }
    }
    // Clears first, so that a shorter text keeps no tail of the last one. pwrite leaves the file
    // offset at 0, where the program starts reading.
    void Set(const std::string& text)
    {
        Clear();
        if (!text.empty() && pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
            std::abort();
        }
    }
    void Clear()
    {
        if (ftruncate(fd_, 0) != 0) {
            std::abort();
        }
        // Truncating does not move the offset, which the duplicated descriptor shares; the next
        // run would write behind a gap of zero bytes.
        lseek(fd_, 0, SEEK_SET);
    }
    std::string Read() const
    {
        std::string text;
        char buffer[4096];
        off_t at = 0;
        for (ssize_t n; (n = pread(fd_, buffer, sizeof buffer, at)) > 0; at += n) {
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// The real standard error, kept for the sanitizers' reports and for Fail.
int RealStderr()
{
    // The first call must come before descriptor 2 is replaced, or the copy would be of the memory
    // file.
    static const int fd = [] {
        const int copy = dup(2);
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(copy)));
        return copy;
    }();
    return fd;
}

} // namespace

HeadlessRun RunHeadless(const Options& options, const std::string& input)
{
    static MemoryFile in("stdin");
    static MemoryFile out("stdout");
    static MemoryFile err("stderr");
    static const int realIn = dup(0);
    static const int realOut = dup(1);
    const int realErr = RealStderr();

    in.Set(input);
    out.Clear();
    err.Clear();
    // Text still buffered belongs to the real streams and must leave before the descriptors
    // change.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(in.fd(), 0);
    dup2(out.fd(), 1);
    dup2(err.fd(), 2);
    // Nothing left over from the last run in the streams' buffers.
    __fpurge(stdin);
    clearerr(stdin);
    std::cin.clear();

    // Lives across the jump: the program ends by leaving the frames of the
    // game, which hold nothing that needs destroying.
    static std::unique_ptr<HeadlessHost> host;
    host = std::make_unique<HeadlessHost>();
    std::string error;
    const bool opened = host->Open(options, error);
    if (!opened) {
        std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
        runExitCode = host->OpenExitCode();
    }
    pc::SetExitFunction(EndRun);
    // setjmp gives 0 at first and 1 after EndRun's jump, which skips the block and goes on at
    // host.reset().
    if (opened && setjmp(runEnded) == 0) {
        gameState = GameState{};
        pc::Boot(host.get(), options.memory);
        host->Start();
        GameMain();
        pc::Terminate(pc::kExitNormal);
    }
    // Done while the streams are still replaced, so that output from closing the host is captured
    // too.
    host.reset();

    HeadlessRun run;
    run.exitCode = runExitCode;
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(realIn, 0);
    dup2(realOut, 1);
    dup2(realErr, 2);
    __fpurge(stdin);
    clearerr(stdin);
    std::cin.clear();
    run.out = out.Read();
    run.err = err.Read();
    return run;
}

const std::string& ScratchDir()
{
    // Never destroyed, so that it is still there when the exit handler
    // removes the folder.
    static const std::string* dir = [] {
        std::string pattern = "/tmp/brodenhaim-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*dir, ec);
        });
        return new std::string(pattern);
    }();
    return *dir;
}

// A final newline adds no empty line: "a\n\nb\n" and "a\n\nb" both give "a", "" and "b".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void Fail(const std::string& what, const std::string& detail)
{
    const std::string message = "FUZZ FAILURE: " + what + "\n" + detail + "\n";
    // Goes past descriptor 2, which may be a memory file at this point.
    if (write(RealStderr(), message.data(), message.size()) < 0) {
        // nothing more to say
    }
    std::abort();
}
