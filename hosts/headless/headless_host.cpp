#include "hosts/headless/headless_host.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <utility>

#include "hosts/common/display_image.h"
#include "hosts/common/state_json.h"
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
    if (!options.script.empty()) {
        Script script;
        if (!ReadScriptFile(options.script, script, error)) {
            return false;
        }
        script_.Load(std::move(script));
    }
    seed_ = options.seed ? options.seed : script_.Seed();
    if (!options.stateFile.empty()) {
        stateOut_ = std::fopen(options.stateFile.c_str(), "w");
        if (stateOut_ == nullptr) {
            error = "cannot write " + options.stateFile + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!options.digestsFile.empty()) {
        digestsOut_ = std::fopen(options.digestsFile.c_str(), "w");
        if (digestsOut_ == nullptr) {
            error = "cannot write " + options.digestsFile + ": " + std::strerror(errno);
            return false;
        }
        digests_ = DigestRecorder(options.digestEvery);
        std::fputs(DigestRecorder::Header().c_str(), digestsOut_);
    }
    if (!options.framesDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.framesDir, ec);
        if (ec || !std::filesystem::is_directory(options.framesDir)) {
            error = "cannot make the folder " + options.framesDir;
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
    if (!WritePng(options_.framesDir + name, CaptureDisplay(pc::machine), error)) {
        std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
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
    if (stateOut_ != nullptr) {
        std::string line = Dump(GameStateJson(frame));
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stateOut_);
    }
    if (digestsOut_ != nullptr) {
        std::fputs(digests_.FrameEnded(frame).c_str(), digestsOut_);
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
    if (stateOut_ != nullptr) {
        std::fclose(stateOut_);
        stateOut_ = nullptr;
    }
    if (digestsOut_ != nullptr) {
        std::fputs(digests_.ProgramEnding(exitCode).c_str(), digestsOut_);
        if (std::fclose(digestsOut_) != 0) {
            std::fprintf(stderr, "brodenhaim: cannot write %s\n", options_.digestsFile.c_str());
        }
        digestsOut_ = nullptr;
    }
    if (!options_.textFile.empty()) {
        std::ofstream out(options_.textFile, std::ios::binary);
        const nlohmann::ordered_json text = TextScreenJson();
        for (const auto& row : text["rows"]) {
            out << row.get<std::string>() << '\n';
        }
        if (!out) {
            std::fprintf(stderr, "brodenhaim: cannot write %s\n", options_.textFile.c_str());
        }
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
    std::fflush(stdout);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool HeadlessHost::ServeCommands()
{
    std::string line;
    while (std::getline(std::cin, line)) {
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
                if (n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string::npos) {
                    Reply("error run: '" + n + "' is not a frame count");
                    continue;
                }
                frames = std::stoull(n);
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
            if (WritePng(path, CaptureDisplay(pc::machine), error)) {
                Reply("ok");
            } else {
                Reply("error " + error);
            }
        } else if (name == "quit" && words.size() == 1) {
            quitting_ = true;
            Reply("ok");
            return false;
        } else {
            Reply("error unknown command '" + name + "'");
        }
    }
    quitting_ = true;
    return false;
}
