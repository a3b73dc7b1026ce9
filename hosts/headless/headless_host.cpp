#include "hosts/headless/headless_host.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <utility>

#include "hosts/common/output/display_image.h"
#include "hosts/common/command_line/excerpt.h"
#include "hosts/common/exit_codes.h"
#include "hosts/common/output/output_file.h"
#include "hosts/common/output/state_json.h"
#include "platform/machine.h"

namespace {

std::string Dump(const nlohmann::json& j)
{
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Dump(const nlohmann::ordered_json& j)
{
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace

bool HeadlessHost::Open(const Options& options, std::string& error)
{
    options_ = options;
    openExitCode_ = kExitBadInput;
    if (!options.script.empty()) {
        Script script;
        if (!ReadScriptFile(options.script, script, error)) {
            return false;
        }
        script_.Load(std::move(script));
    }
    seed_ = options.seed ? options.seed : script_.Seed();
    // From here on what fails is an output.
    openExitCode_ = kExitOutputFailed;
    if (!options.stateFile.empty() && !state_.Open(options.stateFile, error)) {
        return false;
    }
    if (!options.digestsFile.empty()) {
        if (!digestsOut_.Open(options.digestsFile, error)) {
            return false;
        }
        digests_ = DigestRecorder(options.digestEvery);
        if (!digestsOut_.Append(DigestRecorder::Header(), error)) {
            return false;
        }
    }
    if (!options.framesDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.framesDir, ec);
        if (!ec && !std::filesystem::is_directory(options.framesDir, ec)) {
            ec = std::make_error_code(std::errc::not_a_directory);
        }
        if (ec) {
            error = "cannot make the folder " + Excerpt(options.framesDir, kPathExcerptLength) + ": " + ec.message();
            return false;
        }
    }
    return true;
}

void HeadlessHost::Start()
{
    if (options_.control && !ServeCommands()) {
        pc::Terminate(255);
    }
}

void HeadlessHost::WaitUntil(int64_t deadline)
{
    if (deadline > now_) {
        now_ = deadline;
    }
}

void HeadlessHost::AwaitInput()
{
    phase_ = pc::machine.frameNumber == 0 ? Phase::Title : Phase::GameOver;
    if (options_.control) {
        if (runPending_) {
            runPending_ = false;
            Reply(RunReply());
        }
        if (!ServeCommands()) {
            pc::Terminate(255);
        }
        return;
    }
    if (!script_.KeyWanted()) {
        std::fprintf(stderr, "brodenhaim: the game waits for a key and the script has none left\n");
        pc::Terminate(255);
    }
}

void HeadlessHost::Presented()
{
    ++picturesShown_;
    if (options_.framesDir.empty()) {
        return;
    }
    char name[32];
    std::snprintf(name, sizeof name, "/%06u.png", static_cast<unsigned>(picturesShown_));
    std::string error;
    if (!WritePng(options_.framesDir + name, CaptureDisplayIndexed(pc::machine), error)) {
        OutputFailed(error);
    }
}

void HeadlessHost::FrameStarted(uint32_t frame)
{
    // With --max-frames 0 not even the first frame runs.
    if (options_.maxFrames && frame > *options_.maxFrames) {
        pc::Terminate(255);
    }
    phase_ = Phase::Play;
    script_.FrameStarted(frame);
}

void HeadlessHost::FrameEnded(uint32_t frame)
{
    framesEnded_ = frame;
    if (state_.IsOpen()) {
        static_assert(kStateLineMax <= LineFile::kMaxLine);
        std::string error;
        if (!state_.Commit(FormatGameStateLine(state_.LineSpace(), frame), error)) {
            OutputFailed(error);
        }
    }
    if (digestsOut_.IsOpen()) {
        std::string error;
        if (!digestsOut_.Append(digests_.FrameEnded(frame), error)) {
            OutputFailed(error);
        }
    }
    if (options_.maxFrames && frame >= *options_.maxFrames) {
        pc::Terminate(255);
    }
    if (options_.control && runPending_ && --runBudget_ == 0) {
        runPending_ = false;
        Reply(RunReply());
        if (!ServeCommands()) {
            pc::Terminate(255);
        }
    }
}

void HeadlessHost::ProgramEnding(int exitCode)
{
    if (phase_ == Phase::Ended) {
        return;
    }
    phase_ = Phase::Ended;
    exitCode_ = exitCode;
    std::string error;
    if (!state_.Close(error)) {
        NoteOutputFailure(error);
    }
    if (digestsOut_.IsOpen() && !outputFailed_ &&
        !(digestsOut_.Append(digests_.ProgramEnding(exitCode), error) && digestsOut_.Close(error))) {
        NoteOutputFailure(error);
    }
    if (!options_.textFile.empty()) {
        std::string text;
        const nlohmann::ordered_json screen = TextScreenJson();
        for (const auto& row : screen["rows"]) {
            text += row.get<std::string>() + '\n';
        }
        if (!WriteWholeFile(options_.textFile, text.data(), text.size(), error)) {
            NoteOutputFailure(error);
        }
    }
    // What the program printed (a runtime error report) must have arrived.
    if (std::fflush(stdout) != 0) {
        NoteOutputFailure(WriteFailure("standard output", errno));
    }
    if (outputFailed_ && exitCode != kExitOutputFailed) {
        std::fflush(stderr);
        std::exit(kExitOutputFailed);
    }
    if (options_.control && !quitting_) {
        if (runPending_) {
            runPending_ = false;
            Reply(RunReply());
        }
        while (ServeCommands()) {
        }
    }
}

uint32_t HeadlessHost::TimeOfDay()
{
    if (seed_) {
        return *seed_;
    }
    return pc::LocalTimeOfDay();
}

const char* HeadlessHost::PhaseName() const
{
    switch (phase_) {
    case Phase::Title:
        return "title";
    case Phase::Play:
        return "play";
    case Phase::GameOver:
        return "gameover";
    case Phase::Ended:
        return "ended";
    }
    return "play";
}

std::string HeadlessHost::RunReply() const
{
    std::string reply = "ok frame=" + std::to_string(framesEnded_) + " phase=" + PhaseName();
    if (phase_ == Phase::Ended) {
        reply += " exit=" + std::to_string(exitCode_);
    }
    return reply;
}

void HeadlessHost::Reply(const std::string& line)
{
    // Every frame that has ended is in the files before the reply, so a
    // controller can read them beside it.
    std::string error;
    if ((state_.IsOpen() && !state_.Flush(error)) || (digestsOut_.IsOpen() && !digestsOut_.Flush(error))) {
        OutputFailed(error);
    }
    std::string text = line;
    text.push_back('\n');
    if (!WriteStandardOutput(text.data(), text.size())) {
        OutputFailed(WriteFailure("standard output", errno));
    }
}

void HeadlessHost::NoteOutputFailure(const std::string& message)
{
    if (!outputFailed_) {
        outputFailed_ = true;
        std::fprintf(stderr, "brodenhaim: %s\n", message.c_str());
    }
}

void HeadlessHost::OutputFailed(const std::string& message)
{
    NoteOutputFailure(message);
    quitting_ = true; // no more commands are served
    pc::Terminate(kExitOutputFailed);
}

bool HeadlessHost::ReadCommandLine(std::string& line)
{
    // A line is read whole but kept only up to the limit, so no input can
    // make the host hold more than that.
    line.clear();
    bool tooLong = false;
    std::streambuf* in = std::cin.rdbuf();
    int c = in->sbumpc();
    if (c == std::char_traits<char>::eof()) {
        return false;
    }
    for (; c != std::char_traits<char>::eof() && c != '\n'; c = in->sbumpc()) {
        if (line.size() < kMaxCommandLine) {
            line.push_back(static_cast<char>(c));
        } else {
            tooLong = true;
        }
    }
    if (tooLong) {
        line = "\n"; // an error of its own below
    }
    return true;
}

bool HeadlessHost::ServeCommands()
{
    std::string line;
    while (ReadCommandLine(line)) {
        if (line == "\n") {
            Reply("error a command line is at most " + std::to_string(kMaxCommandLine) + " bytes");
            continue;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::vector<std::string> words = SplitWords(line);
        if (words.empty()) {
            Reply("error empty command");
            continue;
        }
        const std::string& name = words[0];
        if (name == "mouse" || name == "buttons" || name == "key") {
            InputCommand command;
            std::string error;
            if (!ParseInputCommand(words, command, error)) {
                Reply("error " + error);
                continue;
            }
            ApplyInputCommand(command, pc::machine);
            Reply("ok");
        } else if (name == "run") {
            uint64_t frames = 1;
            if (words.size() > 2) {
                Reply("error run takes at most one frame count");
                continue;
            }
            if (words.size() == 2) {
                const std::string& n = words[1];
                // Leading zeros are allowed, as in scripts.
                const size_t first = std::min<size_t>(n.find_first_not_of('0'), n.size() - 1);
                if (n.find_first_not_of("0123456789") != std::string::npos || n.size() - first > 9) {
                    Reply("error run: '" + Excerpt(n) + "' is not a frame count");
                    continue;
                }
                frames = std::stoull(n.substr(first));
            }
            if (phase_ == Phase::Ended || frames == 0) {
                Reply(RunReply());
                continue;
            }
            runBudget_ = frames;
            runPending_ = true;
            return true;
        } else if (name == "state" && words.size() == 1) {
            Reply("ok " + Dump(GameStateJson(framesEnded_)));
        } else if (name == "dac" && words.size() == 1) {
            Reply("ok " + Dump(DacJson()));
        } else if (name == "text" && words.size() == 1) {
            Reply("ok " + Dump(TextScreenJson()));
        } else if (name == "screen") {
            // The path is the rest of the line, so it may hold spaces.
            std::string path = line.substr(line.find("screen") + 6);
            path.erase(0, path.find_first_not_of(" \t"));
            path.erase(path.find_last_not_of(" \t") + 1);
            if (path.empty()) {
                Reply("error screen needs a PATH");
                continue;
            }
            std::string error;
            if (WritePng(path, CaptureDisplayIndexed(pc::machine), error)) {
                Reply("ok");
            } else {
                Reply("error " + error);
            }
        } else if (name == "quit" && words.size() == 1) {
            quitting_ = true;
            Reply("ok");
            return false;
        } else if (name == "state" || name == "dac" || name == "text" || name == "quit") {
            Reply("error " + name + " takes nothing after it");
        } else {
            Reply("error unknown command '" + Excerpt(name) + "'");
        }
    }
    quitting_ = true;
    return false;
}
