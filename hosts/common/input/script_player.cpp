/*
 * Feeds a loaded script into the one global machine, at the moments its schedule chooses. The
 * schedule works through Lines, where `next` and `typed` together record what has taken effect, so
 * a key line typed early is not typed again when its frame comes.
 */
#include "hosts/common/input/script_player.h"

#include <utility>

#include "platform/machine.h"

void ScriptPlayer::Load(Script script)
{
    lines_ = Lines{std::move(script), 0, {}};
    lines_.typed.assign(lines_.script.lines.size(), false);
    schedule_ = {};
}

bool ScriptPlayer::Lines::Peek(uint32_t& frame) const
{
    if (next >= script.lines.size()) {
        return false;
    }
    frame = script.lines[next].frame;
    return true;
}

// There must be a line left, which Peek tells.
void ScriptPlayer::Lines::Take()
{
    if (!typed[next]) {
        ApplyInputCommand(script.lines[next].command, pc::machine);
    }
    ++next;
}

bool ScriptPlayer::Lines::TypeNextKeyLine()
{
    // `next` stays put, because the mouse and button lines passed over here still wait for their
    // frame.
    for (size_t i = next; i < script.lines.size(); ++i) {
        if (!typed[i] && script.lines[i].command.kind == InputCommand::Kind::Keys) {
            typed[i] = true;
            ApplyInputCommand(script.lines[i].command, pc::machine);
            return true;
        }
    }
    return false;
}

bool ScriptPlayer::Lines::KeysWaiting() const
{
    return pc::machine.keys.count != 0;
}

std::string ScriptPlayer::TakenText() const
{
    std::string text;
    for (size_t i = 0; i < lines_.script.lines.size(); ++i) {
        if (i < lines_.next || lines_.typed[i]) {
            text += FormatScriptLine(lines_.script.lines[i].frame, lines_.script.lines[i].command);
            text.push_back('\n');
        }
    }
    return text;
}
