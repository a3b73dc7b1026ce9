#include "hosts/common/session/recorder.h"

#include <cerrno>
#include <cstring>

#include "hosts/common/output/output_file.h"

Recorder::~Recorder()
{
    Close();
}

bool Recorder::Open(const std::string& path, std::string& error)
{
    Close();
    file_ = OpenOutputStreamFile(path, error);
    if (file_ == nullptr) {
        return false;
    }
    path_ = path;
    failed_ = false;
    // What was recorded before the file was made comes first.
    if (!text_.empty() && (std::fputs(text_.c_str(), file_) < 0 || std::fflush(file_) != 0)) {
        Report();
    }
    return true;
}

bool Recorder::Close()
{
    if (file_ != nullptr) {
        if (std::fclose(file_) != 0) {
            Report();
        }
        file_ = nullptr;
    }
    return !failed_;
}

void Recorder::Report()
{
    if (!failed_) {
        failed_ = true;
        std::fprintf(stderr, "brodenhaim: %s\n", WriteFailure(path_, errno).c_str());
    }
}

void Recorder::Seed(uint32_t seed)
{
    Write("seed " + std::to_string(seed));
}

void Recorder::Mouse(uint32_t frame, uint16_t x)
{
    InputCommand command;
    command.kind = InputCommand::Kind::Mouse;
    command.x = x;
    Command(frame, command);
}

void Recorder::Buttons(uint32_t frame, uint16_t buttons)
{
    InputCommand command;
    command.kind = InputCommand::Kind::Buttons;
    command.buttons = buttons;
    Command(frame, command);
}

void Recorder::Keys(uint32_t frame, const std::vector<KeyStroke>& keys)
{
    if (keys.empty()) {
        return;
    }
    InputCommand command;
    command.kind = InputCommand::Kind::Keys;
    command.keys = keys;
    Command(frame, command);
}

void Recorder::Command(uint32_t frame, const InputCommand& command)
{
    Write(FormatScriptLine(frame, command));
}

void Recorder::Write(const std::string& line)
{
    text_ += line;
    text_.push_back('\n');
    if (file_ == nullptr) {
        return;
    }
    if (std::fputs(line.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF || std::fflush(file_) != 0) {
        Report();
    }
}
