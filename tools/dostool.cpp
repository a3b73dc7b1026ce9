// dostool: the host's side of the DOS test program BRODENT.EXE.
//
//   dostool replay SCRIPT OUT [--seed N] [--pictures N] [--timing]
//       turns a script of the headless host into a replay for BRODENT
//       (the seed from the option, else from the script, else 0; a picture
//       record every N frames and at the last; --timing: real retrace waits
//       and pauses, each frame's work timed)
//   dostool state LOG OUT
//       writes the log's states as the headless host's --state lines
//   dostool pictures LOG DIR
//       writes the log's pictures as DIR/FFFFFF.png (F the frame)
//   dostool digests LOG OUT [--every N]
//       writes the log's digest lines as --digests writes them (its
//       pictures must have been logged every N frames, kDefaultDigestEvery unless asked);
//       a run that did not end with 0 left no text screen in the log, and
//       its end line digests the text screen the model PC starts with
//   dostool end LOG
//       prints "exit C frames F", then the text screen's 25 rows
//       right-trimmed and "cursor ROW COLUMN" (after exit code 0)
//   dostool times LOG
//       prints, per timed frame, "F PERIOD_US WAIT_US": from its start to
//       the next frame's, and the part of that spent waiting for the retrace
//
// Exit codes: 0 done, 1 a file cannot be read or written or is not what it
// should be, 2 a bad command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "game/state.h"
#include "hosts/common/output/digest.h"
#include "hosts/common/output/display_image.h"
#include "hosts/common/input/script.h"
#include "hosts/common/output/state_json.h"
#include "hosts/dos/replay_format.h"
#include "hosts/dos/replay_records.h"
#include "platform/machine.h"

namespace {

static_assert(sizeof(GameState) == replay::kGameStateBytes);

constexpr uint32_t kPitHz = 1193182;

struct Failure {
    std::string message;
};

void Require(bool ok, const std::string& message)
{
    if (!ok) {
        throw Failure{message};
    }
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    Require(static_cast<bool>(in), "cannot read " + path + ": " + std::strerror(errno));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    out.close();
    Require(static_cast<bool>(out), "cannot write " + path);
}

struct ReplayOptions {
    std::string script, out;
    std::optional<uint32_t> seed;
    uint16_t pictures = 0;
    bool timing = false;
};

int Replay(const ReplayOptions& o)
{
    Script script;
    std::string error;
    Require(ReadScriptFile(o.script, script, error), error);
    ReplayRecords records;
    const uint32_t seed = o.seed ? *o.seed : (script.seed ? *script.seed : 0);
    Require(ReplayFromScript(script, seed, o.timing ? replay::kRealTiming : 0, o.pictures, records, error), error);
    WriteAll(o.out, ReplayFileBytes(records));
    return 0;
}

// A log read back.
struct Log {
    struct State {
        uint32_t frame;
        GameState state;
    };
    struct Picture {
        uint32_t frame;
        std::vector<uint8_t> display; // 64000
        std::vector<uint8_t> dac;     // 768
    };
    std::vector<State> states;
    std::vector<Picture> pictures;
    struct Time {
        uint32_t frame, period, waited; // PIT counts
    };
    std::vector<Time> times;
    std::optional<int> exitCode;
    uint32_t frames = 0;
    std::vector<uint8_t> text; // 4000, after exit 0
    uint16_t cursor = 0;
};

Log ReadLog(const std::string& path)
{
    std::string bytes = ReadAll(path);
    Log log;
    size_t at = 0;
    auto take = [&](void* to, size_t n) {
        Require(at + n <= bytes.size(), path + ": the log ends inside a record");
        std::memcpy(to, bytes.data() + at, n);
        at += n;
    };
    while (at < bytes.size()) {
        uint8_t kind;
        uint32_t frame;
        take(&kind, 1);
        take(&frame, 4);
        switch (kind) {
        case replay::kStateRecord: {
            Log::State s{frame, {}};
            take(&s.state, sizeof s.state);
            log.states.push_back(s);
            break;
        }
        case replay::kPictureRecord: {
            Log::Picture p{frame, std::vector<uint8_t>(64000), std::vector<uint8_t>(768)};
            take(p.display.data(), p.display.size());
            take(p.dac.data(), p.dac.size());
            log.pictures.push_back(std::move(p));
            break;
        }
        case replay::kTimeRecord: {
            Log::Time t{frame, 0, 0};
            take(&t.period, 4);
            take(&t.waited, 4);
            log.times.push_back(t);
            break;
        }
        case replay::kEndRecord: {
            uint8_t code;
            take(&code, 1);
            log.exitCode = code;
            log.frames = frame;
            if (code == 0) {
                log.text.resize(4000);
                take(log.text.data(), log.text.size());
                take(&log.cursor, 2);
            }
            break;
        }
        default:
            throw Failure{path + ": not a BRODENT log"};
        }
    }
    return log;
}

std::string Dump(const nlohmann::ordered_json& j)
{
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

int State(const std::string& logPath, const std::string& outPath)
{
    Log log = ReadLog(logPath);
    std::string out;
    for (const auto& s : log.states) {
        gameState = s.state;
        out += Dump(GameStateJson(s.frame));
        out.push_back('\n');
    }
    WriteAll(outPath, out);
    return 0;
}

int Pictures(const std::string& logPath, const std::string& dir)
{
    Log log = ReadLog(logPath);
    for (const auto& p : log.pictures) {
        pc::machine.videoMode = pc::kGraphicsMode;
        std::memcpy(pc::vgaMemory, p.display.data(), p.display.size());
        for (int i = 0; i < 256; ++i) {
            for (int c = 0; c < 3; ++c) {
                pc::machine.dac[i][c] = p.dac[3 * i + c] & 0x3F;
            }
        }
        char name[32];
        std::snprintf(name, sizeof name, "/%06u.png", static_cast<unsigned>(p.frame));
        std::string error;
        Require(WritePng(dir + name, CaptureDisplay(pc::machine), error), error);
    }
    return 0;
}

int Digest(const std::string& logPath, const std::string& outPath, uint32_t every)
{
    Log log = ReadLog(logPath);
    Require(log.exitCode.has_value(), logPath + ": the run did not end");
    pc::Boot(nullptr, 0);
    DigestRecorder recorder(every, ShownScreen{pc::vgaMemory, &pc::machine.dac});
    std::string out = DigestRecorder::Header();
    size_t picture = 0;
    for (const auto& s : log.states) {
        gameState = s.state;
        while (picture < log.pictures.size() && log.pictures[picture].frame < s.frame) {
            ++picture;
        }
        if (picture < log.pictures.size() && log.pictures[picture].frame == s.frame) {
            const auto& p = log.pictures[picture];
            std::memcpy(pc::vgaMemory, p.display.data(), p.display.size());
            for (int i = 0; i < 256; ++i) {
                for (int c = 0; c < 3; ++c) {
                    pc::machine.dac[i][c] = p.dac[3 * i + c] & 0x3F;
                }
            }
        } else {
            Require(s.frame % every != 0, logPath + ": no picture logged at frame " + std::to_string(s.frame));
        }
        out += recorder.FrameEnded(s.frame);
    }
    if (!log.text.empty()) {
        for (int i = 0; i < pc::kTextColumns * pc::kTextRows; ++i) {
            pc::machine.textScreen[i] = pc::TextCell{log.text[2 * i], log.text[2 * i + 1]};
        }
    }
    out += recorder.ProgramEnding(*log.exitCode);
    WriteAll(outPath, out);
    return 0;
}

int End(const std::string& logPath)
{
    Log log = ReadLog(logPath);
    Require(log.exitCode.has_value(), logPath + ": the run did not end");
    std::printf("exit %d frames %u\n", *log.exitCode, static_cast<unsigned>(log.frames));
    if (!log.text.empty()) {
        for (int r = 0; r < 25; ++r) {
            std::string row;
            for (int c = 0; c < 80; ++c) {
                row.push_back(static_cast<char>(log.text[2 * (80 * r + c)]));
            }
            row.erase(row.find_last_not_of(' ') + 1);
            std::printf("%s\n", row.c_str());
        }
        std::printf("cursor %u %u\n", log.cursor >> 8, log.cursor & 0xFF);
    }
    return 0;
}

int Times(const std::string& logPath)
{
    Log log = ReadLog(logPath);
    for (const auto& t : log.times) {
        std::printf("%u %llu %llu\n", static_cast<unsigned>(t.frame),
                    static_cast<unsigned long long>(uint64_t{t.period} * 1000000 / kPitHz),
                    static_cast<unsigned long long>(uint64_t{t.waited} * 1000000 / kPitHz));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"dostool: replays for BRODENT.EXE and its logs read back"};
    app.require_subcommand(1);
    ReplayOptions replayOptions;
    std::string log, out;
    uint32_t every = kDefaultDigestEvery;
    CLI::App* replayCommand = app.add_subcommand("replay", "a script of the headless host as a replay");
    replayCommand->add_option("SCRIPT", replayOptions.script)->required();
    replayCommand->add_option("OUT", replayOptions.out)->required();
    replayCommand->add_option("--seed", replayOptions.seed, "the seed (else the script's, else 0)");
    replayCommand->add_option("--pictures", replayOptions.pictures, "a picture record every N frames and at the last");
    replayCommand->add_flag("--timing", replayOptions.timing, "real retrace waits and pauses, frames timed");
    CLI::App* stateCommand = app.add_subcommand("state", "the states as --state lines");
    CLI::App* picturesCommand = app.add_subcommand("pictures", "the pictures as DIR/FFFFFF.png");
    CLI::App* digestsCommand = app.add_subcommand("digests", "the digest lines as --digests writes them");
    for (CLI::App* c : {stateCommand, picturesCommand, digestsCommand}) {
        c->add_option("LOG", log)->required();
        c->add_option(c == picturesCommand ? "DIR" : "OUT", out)->required();
    }
    digestsCommand->add_option("--every", every, "the pictures' interval in the log")->check(CLI::PositiveNumber);
    CLI::App* endCommand = app.add_subcommand("end", "the exit code, the frames and the text screen");
    CLI::App* timesCommand = app.add_subcommand("times", "the frame times");
    for (CLI::App* c : {endCommand, timesCommand}) {
        c->add_option("LOG", log)->required();
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    try {
        if (*replayCommand) {
            return Replay(replayOptions);
        }
        if (*stateCommand) {
            return State(log, out);
        }
        if (*picturesCommand) {
            return Pictures(log, out);
        }
        if (*digestsCommand) {
            return Digest(log, out, every);
        }
        if (*endCommand) {
            return End(log);
        }
        return Times(log);
    } catch (const Failure& f) {
        std::fprintf(stderr, "dostool: %s\n", f.message.c_str());
        return 1;
    }
}
