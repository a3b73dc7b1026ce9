// Shared pieces of the tests: a host on virtual time with no input, and a
// way to run the brodenhaim executable and read what it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hosts/common/session/virtual_clock.h"
#include "platform/machine.h"

// A host for running game procedures in-process: virtual time, input only
// what the test types, and AwaitInput fails the test (nothing would come).
class TestHost : public VirtualClockHost {
public:
    void WaitUntil(int64_t deadline) override
    {
        VirtualClockHost::WaitUntil(deadline);
        ++waits;
    }
    void AwaitInput() override;
    void Presented() override { ++presents; }
    uint32_t TimeOfDay() override { return timeOfDay; }

    int waits = 0;
    int presents = 0;
    uint32_t timeOfDay = 12345;
};

// Boots the model PC with a fresh TestHost and a cleared game state; the
// two off-screen surfaces are allocated and cleared.
TestHost& BootForTest(uint32_t heapBytes = pc::kDefaultHeapBytes);

// Runs the executable with arguments (and text on standard input); returns
// its exit code and what it wrote.
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
RunResult RunGame(const std::vector<std::string>& args, const std::string& input = "");

// How the program is started, for tests of what goes wrong around it.
struct RunSetup {
    std::string input;             // standard input
    std::vector<int> closed;       // of descriptors 0..2: closed when it starts
    long long fileSizeLimit = -1;  // bytes a file may grow to (a full disk)
    long long memoryLimit = -1;    // bytes of address space
    bool unprivileged = false;     // as root: run as nobody, so permissions hold
    std::string outputPath;        // standard output to this file, not captured
};
RunResult RunGame(const std::vector<std::string>& args, const RunSetup& setup);

// A private full device (as /dev/full) made in `dir`, or "" where this
// process may not make device nodes.
std::string MakeFullDevice(const std::string& dir);

// A fresh temporary folder for one test.
std::string TempDir(const std::string& name);

std::string ReadFile(const std::string& path);

// The lines of a text, without their ends.
std::vector<std::string> Lines(const std::string& text);

// The objects of a JSON Lines file (the --state output), one per line.
std::vector<nlohmann::json> ReadStateLines(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
