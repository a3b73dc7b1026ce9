/*
 * Turns the seed and each input command into a script line and hands it both to a text in memory
 * and to the file. The input methods build an InputCommand for Command to format, and every line
 * goes through Write.
 */
#include "hosts/common/session/recorder.h"

Recorder::~Recorder()
{
    Close();
}

bool Recorder::Open(const std::string& path, std::string& error)
{
    // Only the file is closed: text_ stays, so a newly opened file again receives the whole
    // recording.
    Close();
    if (!file_.Open(path, error)) {
        return false;
    }
    // What was recorded before the file was made comes first.
    file_.Write(text_);
    return true;
}

bool Recorder::Close()
{
    return file_.Close();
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
    // No keys means no line in the script.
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
    file_.Write(line + '\n');
}
