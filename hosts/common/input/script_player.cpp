#include "hosts/common/input/script_player.h"

#include <utility>

#include "platform/machine.h"

void ScriptPlayer::Load(Script script)
{
    script_ = std::move(script);
    nextLine_ = 0;
    typed_.assign(script_.lines.size(), false);
    frameZeroApplied_ = false;
}

void ScriptPlayer::FrameStarted(uint32_t frame)
{
    frameZeroApplied_ = true;
    ApplyUpTo(frame);
}

bool ScriptPlayer::KeyWanted()
{
    if (!frameZeroApplied_) {
        frameZeroApplied_ = true;
        ApplyUpTo(0);
        if (pc::machine.keyCount != 0) {
            return true;
        }
    }
    return TypeNextScheduledKeys();
}

void ScriptPlayer::ApplyUpTo(uint32_t frame)
{
    while (nextLine_ < script_.lines.size() && script_.lines[nextLine_].frame <= frame) {
        if (!typed_[nextLine_]) {
            ApplyInputCommand(script_.lines[nextLine_].command, pc::machine);
        }
        ++nextLine_;
    }
}

bool ScriptPlayer::TypeNextScheduledKeys()
{
    for (size_t i = nextLine_; i < script_.lines.size(); ++i) {
        if (!typed_[i] && script_.lines[i].command.kind == InputCommand::Kind::Keys) {
            typed_[i] = true;
            ApplyInputCommand(script_.lines[i].command, pc::machine);
            return true;
        }
    }
    return false;
}

std::string ScriptPlayer::TakenText() const
{
    std::string text;
    for (size_t i = 0; i < script_.lines.size(); ++i) {
        if (i < nextLine_ || typed_[i]) {
            text += FormatScriptLine(script_.lines[i].frame, script_.lines[i].command);
            text.push_back('\n');
        }
    }
    return text;
}
