/*
 * With the build flag set, finds the first marker in the script and commits the fault named after
 * it; without a marker, or with an unknown name, it returns and the run goes on.
 */
#include "server/verifier_faults.h"

#ifdef BRODENHAIM_VERIFIER_FAULTS
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

void ActOnFaultMarker(const std::string& script)
{
    const std::string marker = "# verifier-fault: ";
    const size_t at = script.find(marker);
    if (at == std::string::npos) {
        return;
    }
    // The name ends at the newline, or at the end of the script when none follows, as substr
    // clamps the oversized count.
    const std::string fault = script.substr(at + marker.size(), script.find('\n', at) - at - marker.size());
    if (fault == "crash") {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } else if (fault == "loop") {
        volatile unsigned long spins = 0;
        for (;;) {
            spins = spins + 1;
        }
    } else if (fault == "open") {
        const int fd = open("/etc/hostname", O_RDONLY);
        (void)!write(1, &fd, sizeof fd);
    } else if (fault == "socket") {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        (void)!write(1, &fd, sizeof fd);
    } else if (fault == "memory") {
        std::vector<char*> blocks;
        for (;;) {
            char* block = static_cast<char*>(std::malloc(64u << 20));
            if (block == nullptr) {
                std::_Exit(4);
            }
            // Writing to the block makes its pages count as used memory, not just reserved
            // addresses.
            std::memset(block, 1, 64u << 20);
            blocks.push_back(block);
        }
    }
}
#else
void ActOnFaultMarker(const std::string&) {}
#endif
