// Scripts from the fuzzer: the parser never fails but with a line-numbered
// message; a parsed script written out again in the same words reads back
// as the same script (so every key a recording holds means one key); and the
// headless program plays it for a few frames and ends as it promises.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "hosts/common/exit_codes.h"
#include "hosts/common/input/script.h"

namespace {

bool SameCommand(const InputCommand& a, const InputCommand& b)
{
    if (a.kind != b.kind || a.x != b.x || a.y != b.y || a.buttons != b.buttons || a.keys.size() != b.keys.size()) {
        return false;
    }
    for (size_t i = 0; i < a.keys.size(); ++i) {
        if (a.keys[i].extended != b.keys[i].extended || a.keys[i].code != b.keys[i].code) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 8192) {
        return -1;
    }
    // The first byte: how many frames the game may play (a few, so that
    // the fuzzer spends its time on many scripts rather than long games).
    const uint32_t maxFrames = data[0] % 16;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    Script script;
    std::string error;
    const bool parsed = ParseScript(text, script, error);
    if (!parsed) {
        if (error.rfind("line ", 0) != 0 || error.find('\n') != std::string::npos) {
            Fail("a script error that is not one numbered line", error);
        }
    } else {
        for (size_t i = 1; i < script.lines.size(); ++i) {
            if (script.lines[i].frame < script.lines[i - 1].frame) {
                Fail("frames go back", text);
            }
        }
        const std::string written = FormatScript(script);
        Script again;
        if (!ParseScript(written, again, error)) {
            Fail("a parsed script written out does not read back: " + error, written);
        }
        if (again.seed != script.seed || again.lines.size() != script.lines.size()) {
            Fail("a parsed script written out reads back different", written);
        }
        for (size_t i = 0; i < script.lines.size(); ++i) {
            if (again.lines[i].frame != script.lines[i].frame ||
                !SameCommand(again.lines[i].command, script.lines[i].command)) {
                Fail("line " + std::to_string(i + 1) + " reads back different", written);
            }
        }
    }

    // The program itself, from the file.
    const std::string path = ScratchDir() + "/script.txt";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    Options options;
    options.headless = true;
    options.script = path;
    options.maxFrames = maxFrames;
    const HeadlessRun run = RunHeadless(options, "");
    const int expected = parsed ? pc::kExitBreak : kExitBadInput;
    if (run.exitCode != expected && !(parsed && run.exitCode == pc::kExitNormal)) {
        Fail("exit code " + std::to_string(run.exitCode), run.err);
    }
    for (const std::string& line : Lines(run.err)) {
        if (line.rfind("brodenhaim: ", 0) != 0) {
            Fail("standard error holds more than one-line messages", run.err);
        }
    }
    return 0;
}
