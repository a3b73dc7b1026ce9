// Compares the digests of a run with the expected ones and prints the first
// difference: the checkpoint and what differs there.
//   digest_compare EXPECTED ACTUAL [--exit N] [--name NAME]
// --exit gives the exit code the run's process really had, which must agree
// with its end line. Exit code 0 when they agree, 1 when not, 2 when a file
// cannot be read or is not a digest file.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "hosts/common/output/digest.h"

namespace {

bool Read(const std::string& path, Digests& digests, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!ParseDigests(text.str(), digests, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string files[2];
    int fileCount = 0;
    std::string name;
    std::string exitText;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--exit" || arg == "--name") && i + 1 < argc) {
            (arg == "--exit" ? exitText : name) = argv[++i];
        } else if (fileCount < 2 && arg.rfind("--", 0) != 0) {
            files[fileCount++] = arg;
        } else {
            fileCount = 3;
            break;
        }
    }
    if (fileCount != 2) {
        std::fprintf(stderr, "usage: digest_compare EXPECTED ACTUAL [--exit N] [--name NAME]\n");
        return 2;
    }
    if (name.empty()) {
        name = files[1];
    }
    Digests expected;
    Digests actual;
    std::string error;
    if (!Read(files[0], expected, error) || !Read(files[1], actual, error)) {
        std::fprintf(stderr, "digest_compare: %s\n", error.c_str());
        return 2;
    }
    std::string difference = CompareDigests(expected, actual);
    if (difference.empty() && !exitText.empty() && actual.end && exitText != std::to_string(actual.end->exitCode)) {
        difference = "the process exited with " + exitText + " but its end line says exit " +
                     std::to_string(actual.end->exitCode);
    }
    if (!difference.empty()) {
        std::printf("%s: %s\n", name.c_str(), difference.c_str());
        return 1;
    }
    return 0;
}
