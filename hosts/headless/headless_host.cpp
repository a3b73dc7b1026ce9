/*
 * Runs the game without a display, fed either by a script or, in control mode, by commands from
 * standard input. Open prepares the session and its outputs; after that the game drives the host
 * through Start, FrameStarted, FrameEnded, Presented, AwaitInput and ProgramEnding. In control
 * mode some of these stop inside ServeCommands until a "run" hands control back to the game. The
 * reply to that "run" is owed while runPending_ is set, and is sent when its frames are used up,
 * the game waits for a key or the program ends.
 */
#include "hosts/headless/headless_host.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <utility>

#include "hosts/common/output/display_image.h"
#include "hosts/common/command_line/excerpt.h"
#include "hosts/common/command_line/option_values.h"
#include "hosts/common/exit_codes.h"
#include "hosts/common/output/output_file.h"
#include "hosts/common/output/state_json.h"
#include "platform/machine.h"

namespace {

// The most frames one "run" asks for.
constexpr uint64_t kMaxRunFrames = 999'999'999;

// Indent -1 keeps the JSON on one line, as a reply must be. The replace handler puts a substitute
// character for invalid UTF-8, where the default would throw.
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
    session_.PlanOutput("--frames", options.framesDir, PlannedOutput::Kind::Folder);
    session_.PlanOutput("--text", options.textFile);
    if (!session_.Prepare(options, error) || !session_.Open(error)) {
        return false;
    }
    if (!options.framesDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.framesDir, ec);
        // Catches a path that exists but is not a folder, should create_directories report no
        // error for it.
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
    // In control mode no frame runs before the first "run". If the commands end or "quit" comes
    // first, the program ends here.
    if (options_.control && !ServeCommands()) {
        pc::Terminate(pc::kExitBreak);
    }
}

void HeadlessHost::AwaitInput()
{
    if (options_.control) {
        // The game needs a key in the middle of a run, so the run is cut short: its reply goes out
        // with the frames ended so far, and the controller can then type keys. The rest of the
        // budget is dropped; the next "run" sets a new one.
        if (runPending_) {
            runPending_ = false;
            Reply(RunReply());
        }
        if (!ServeCommands()) {
            pc::Terminate(pc::kExitBreak);
        }
        return;
    }
    if (!session_.KeyWanted()) {
        std::fprintf(stderr, "brodenhaim: the game waits for a key and the script has none left\n");
        pc::Terminate(pc::kExitBreak);
    }
}

void HeadlessHost::Presented()
{
    // Counts pictures, not frames, and does so even when none are written. The first file is
    // /000001.png.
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
        pc::Terminate(pc::kExitBreak);
    }
    session_.FrameStarted(frame);
}

void HeadlessHost::FrameEnded(uint32_t frame)
{
    std::string error;
    // The session handles the frame before the limits below are tested, so the last frame is
    // recorded too.
    if (!session_.FrameEnded(frame, error)) {
        OutputFailed(error);
    }
    // With a limit of 3 the program ends here after frame 3. The test in FrameStarted is needed
    // for a limit of 0, where no frame may end.
    if (options_.maxFrames && frame >= *options_.maxFrames) {
        pc::Terminate(pc::kExitBreak);
    }
    // The budget goes down only while a run is pending, and ServeRun never sets it to 0, so it
    // cannot wrap. "run 3" counts 2, 1, 0 and replies at the end of the third frame.
    if (options_.control && runPending_ && --runBudget_ == 0) {
        // Cleared before the reply, so that ProgramEnding does not answer the same "run" again if
        // the program ends from here.
        runPending_ = false;
        Reply(RunReply());
        if (!ServeCommands()) {
            pc::Terminate(pc::kExitBreak);
        }
    }
}

void HeadlessHost::ProgramEnding(int exitCode)
{
    // The ending is worked through once. A failed Reply below calls pc::Terminate again, and if
    // that leads back here nothing is repeated.
    if (ending_) {
        return;
    }
    ending_ = true;
    exitCode_ = exitCode;
    std::string error;
    if (!session_.ProgramEnding(exitCode, error)) {
        // Failures are only noted during the ending, so that the remaining outputs are still
        // attempted; the exit code is settled further down.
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
    // A failed output overrides the program's own exit code. The process leaves at once, without
    // serving further commands.
    if (outputFailed_ && exitCode != kExitOutputFailed) {
        std::fflush(stderr);
        std::exit(kExitOutputFailed);
    }
    // The controller may still ask for the final state, text or screen after the program has
    // ended, until "quit" or the end of input. If either has already come, standard input is not
    // read again.
    if (options_.control && !quitting_) {
        if (runPending_) {
            runPending_ = false;
            Reply(RunReply());
        }
        while (ServeCommands()) {
        }
    }
}

std::string HeadlessHost::RunReply() const
{
    std::string reply =
        "ok frame=" + std::to_string(session_.FramesEnded()) + " phase=" + PhaseName(pc::machine.phase);
    // exitCode_ is set in ProgramEnding, so it is reported only in the Ended phase.
    if (pc::machine.phase == pc::Phase::Ended) {
        reply += " exit=" + std::to_string(exitCode_);
    }
    return reply;
}

void HeadlessHost::Reply(const std::string& line)
{
    // Every frame that has ended is in the files before the reply, so a
    // controller can read them beside it.
    std::string error;
    if (!session_.FlushOutputs(error)) {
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
    // Only the first failure is printed; the flag stays set and decides the exit code.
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
    // End of input counts only when no character came before it, so a last line without a newline
    // is still served.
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
        // A newline is never stored in a real line, so this value cannot be mistaken for a
        // command.
        line = "\n"; // an error of its own below
    }
    return true;
}

// The first word of a command picks its handler. The three input commands share one, since
// ParseInputCommand gets the name along with the other words.
const HeadlessHost::ControlCommand HeadlessHost::kControlCommands[] = {
    {"mouse", &HeadlessHost::ServeInput}, {"buttons", &HeadlessHost::ServeInput},
    {"key", &HeadlessHost::ServeInput},   {"run", &HeadlessHost::ServeRun},
    {"state", &HeadlessHost::ServeState}, {"dac", &HeadlessHost::ServeDac},
    {"text", &HeadlessHost::ServeText},   {"screen", &HeadlessHost::ServeScreen},
    {"quit", &HeadlessHost::ServeQuit},
};

// Answers commands until one hands control back: true means that the game is to run on, false that
// no more commands will come. Each line gets one reply, but that of an accepted "run" is sent
// later by whoever finishes the run.
bool HeadlessHost::ServeCommands()
{
    std::string line;
    while (ReadCommandLine(line)) {
        if (line == "\n") {
            Reply("error a command line is at most " + std::to_string(kMaxCommandLine) + " bytes");
            continue;
        }
        // Accepts lines ending in CR LF. The CR has already counted towards the length limit.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const CommandWords words = SplitWords(line);
        if (words.empty()) {
            Reply("error empty command");
            continue;
        }
        Served served = Served::Next;
        const auto command = std::find_if(std::begin(kControlCommands), std::end(kControlCommands),
                                          [&](const ControlCommand& c) { return words[0] == c.name; });
        if (command == std::end(kControlCommands)) {
            Reply("error unknown command '" + Excerpt(words[0]) + "'");
        } else {
            served = (this->*command->serve)(line, words);
        }
        if (served == Served::Run) {
            return true;
        }
        if (served == Served::Quit) {
            return false;
        }
    }
    // The end of input is treated like "quit", so ProgramEnding does not try to read more
    // commands.
    quitting_ = true;
    return false;
}

HeadlessHost::Served HeadlessHost::ServeInput(const std::string&, const CommandWords& words)
{
    InputCommand command;
    std::string error;
    if (!ParseInputCommand(words, command, error)) {
        Reply("error " + error);
    } else {
        session_.Apply(command);
        Reply("ok");
    }
    return Served::Next;
}

HeadlessHost::Served HeadlessHost::ServeRun(const std::string&, const CommandWords& words)
{
    uint64_t frames = 1;
    if (words.size() > 2) {
        Reply("error run takes at most one frame count");
        return Served::Next;
    }
    // Leading zeros are allowed, as in scripts.
    if (words.size() == 2 && !ParseUnsigned(words[1], kMaxRunFrames, frames)) {
        Reply("error run: '" + Excerpt(words[1]) + "' is not a frame count");
        return Served::Next;
    }
    // Nothing is left to run, so the reply is sent at once and the game is not resumed. "run 0"
    // thus only reports the current frame and phase.
    if (pc::machine.phase == pc::Phase::Ended || frames == 0) {
        Reply(RunReply());
        return Served::Next;
    }
    runBudget_ = frames;
    runPending_ = true;
    return Served::Run;
}

// Sends the error reply itself, so on false the caller must return without replying.
bool HeadlessHost::TakesNoArguments(const CommandWords& words)
{
    if (words.size() != 1) {
        Reply("error " + words[0] + " takes nothing after it");
        return false;
    }
    return true;
}

HeadlessHost::Served HeadlessHost::ServeState(const std::string&, const CommandWords& words)
{
    if (!TakesNoArguments(words)) {
        return Served::Next;
    }
    Reply("ok " + Dump(GameStateJson(session_.FramesEnded())));
    return Served::Next;
}

HeadlessHost::Served HeadlessHost::ServeDac(const std::string&, const CommandWords& words)
{
    if (!TakesNoArguments(words)) {
        return Served::Next;
    }
    Reply("ok " + Dump(DacJson()));
    return Served::Next;
}

HeadlessHost::Served HeadlessHost::ServeText(const std::string&, const CommandWords& words)
{
    if (!TakesNoArguments(words)) {
        return Served::Next;
    }
    Reply("ok " + Dump(TextScreenJson()));
    return Served::Next;
}

HeadlessHost::Served HeadlessHost::ServeQuit(const std::string&, const CommandWords& words)
{
    if (!TakesNoArguments(words)) {
        return Served::Next;
    }
    // Set before the reply, so that no further command is served even if writing it fails.
    quitting_ = true;
    Reply("ok");
    return Served::Quit;
}

HeadlessHost::Served HeadlessHost::ServeScreen(const std::string& line, const CommandWords&)
{
    // The path is the rest of the line, so it may hold spaces.
    std::string path = line.substr(line.find("screen") + 6);
    // Blanks are cut from both ends only: "screen  my shot.png " gives "my shot.png". If there is
    // nothing but blanks, both searches return npos and the path becomes empty.
    path.erase(0, path.find_first_not_of(" \t"));
    path.erase(path.find_last_not_of(" \t") + 1);
    if (path.empty()) {
        Reply("error screen needs a PATH");
        return Served::Next;
    }
    std::string error;
    // A picture that cannot be written is an error reply here and the run goes on, unlike in
    // Presented, where it ends the program.
    if (WritePng(path, CaptureDisplayIndexed(pc::machine), error)) {
        Reply("ok");
    } else {
        Reply("error " + error);
    }
    return Served::Next;
}
