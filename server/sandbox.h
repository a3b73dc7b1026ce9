// The verifier's own locks, shut by the verifier on itself before it reads
// a byte of the game it is given: resource limits, the lowest priority, first
// in line for the kernel's out-of-memory killer, no descriptors but the
// three standard ones, and a system-call allow-list (reading standard
// input, writing standard output and error, memory, the end) that kills
// the process on anything else.
#pragma once

#include <cstdint>
#include <string>

struct SandboxLimits {
    uint64_t addressSpaceBytes = 512ull << 20; // not applied under the sanitizers
    uint32_t cpuSeconds = 60;
    uint32_t openFiles = 8;
    uint64_t fileBytes = 0; // no file of any size is written
};

// False with a message when a lock cannot be shut (the verifier then plays
// nothing).
bool ShutSandbox(const SandboxLimits& limits, std::string& error);
