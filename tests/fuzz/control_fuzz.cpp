// The control protocol from the fuzzer: the headless program in this
// process reads the commands from standard input and must answer each line
// with exactly one line, "ok ..." or "error ...", up to a quit; run replies
// never go back in frames, and state, dac and text replies are JSON.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "hosts/common/input/script.h"

namespace {

// The commands as the program will read them. A screen command writes its
// picture into the scratch folder, wherever the fuzzer meant it to go, and
// only the first (a picture takes long); the others lose their path.
std::vector<std::string> Commands(const std::string& text, std::string& input)
{
    std::vector<std::string> commands;
    bool screenWritten = false;
    for (std::string line : Lines(text)) {
        const std::vector<std::string> w = SplitWords(line);
        if (!w.empty() && w[0] == "screen") {
            line = screenWritten || w.size() == 1 ? "screen" : "screen " + ScratchDir() + "/screen.png";
            screenWritten = true;
        }
        std::string words = line;
        if (!words.empty() && words.back() == '\r') {
            words.pop_back();
        }
        input += line + "\n";
        commands.push_back(words);
        if (w.size() == 1 && w[0] == "quit") {
            break;
        }
    }
    return commands;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 4096) {
        return -1;
    }
    // The first byte bounds the frames a run may play, so that "run
    // 99999999" stays short.
    Options options;
    options.headless = true;
    options.control = true;
    options.seed = 1;
    options.maxFrames = data[0] % 16;
    std::string input;
    const std::vector<std::string> commands =
        Commands(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), input);

    const HeadlessRun run = RunHeadless(options, input);
    if (run.exitCode != pc::kExitBreak && run.exitCode != pc::kExitNormal) {
        Fail("exit code " + std::to_string(run.exitCode), run.err);
    }
    const std::vector<std::string> replies = Lines(run.out);
    if (replies.size() != commands.size()) {
        Fail(std::to_string(commands.size()) + " commands got " + std::to_string(replies.size()) + " replies",
             input + "---\n" + run.out);
    }
    long lastFrame = 0;
    for (size_t i = 0; i < replies.size(); ++i) {
        const std::string& reply = replies[i];
        const std::vector<std::string> words = SplitWords(commands[i]);
        if (reply.rfind("error ", 0) == 0) {
            continue;
        }
        if (reply != "ok" && reply.rfind("ok ", 0) != 0) {
            Fail("reply is neither ok nor error", commands[i] + "\n" + reply);
        }
        if (words.empty()) {
            Fail("an empty command answered ok", reply);
        }
        if (words[0] == "run") {
            long frame = -1;
            char phase[16] = {};
            if (std::sscanf(reply.c_str(), "ok frame=%ld phase=%15s", &frame, phase) != 2 || frame < 0) {
                Fail("a run reply without frame and phase", reply);
            }
            if (frame < lastFrame) {
                Fail("run went back in frames", input + "---\n" + run.out);
            }
            lastFrame = frame;
        } else if (words[0] == "state" || words[0] == "dac" || words[0] == "text") {
            if (!nlohmann::json::accept(reply.substr(3))) {
                Fail("reply is not JSON", reply);
            }
        }
    }
    return 0;
}
