/*
 * Turns script text into input commands, applies them to the machine and writes them back as text.
 * ReadScriptFile loads a file of limited size and hands it to ParseScript, which splits each line
 * into words, checks the order of frames and passes the words after the frame number to
 * ParseInputCommand. The parsers report a problem by returning false with a message in `error`,
 * and a script or command may then be partly filled. The formatting functions write forms that the
 * parsers read back to the same input.
 */
#include "hosts/common/input/script.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "hosts/common/command_line/decimal.h"
#include "hosts/common/command_line/excerpt.h"

namespace {

// The table of these is searched both ways, by name in ParseKey and by code in KeyStrokeName, and
// the first match wins.
struct NamedKey {
    const char* name;
    bool extended;
    uint8_t code;
};

// Names of keys; extended keys type 0 and then their PC scan code.
constexpr NamedKey kNamedKeys[] = {
    {"esc", false, pc::kEscKey},     {"enter", false, 13},   {"space", false, 32},   {"tab", false, 9},
    {"backspace", false, 8}, {"up", true, 0x48},    {"down", true, 0x50},   {"left", true, 0x4B},
    {"right", true, 0x4D},  {"home", true, 0x47},   {"end", true, 0x4F},    {"pgup", true, 0x49},
    {"pgdn", true, 0x51},   {"ins", true, 0x52},    {"del", true, 0x53},    {"f1", true, 0x3B},
    {"f2", true, 0x3C},     {"f3", true, 0x3D},     {"f4", true, 0x3E},     {"f5", true, 0x3F},
    {"f6", true, 0x40},     {"f7", true, 0x41},     {"f8", true, 0x42},     {"f9", true, 0x43},
    {"f10", true, 0x44},    {"f11", true, 0x85},    {"f12", true, 0x86},
};

// A pointer coordinate: any integer. The driver clamps it to the screen,
// so one far outside is held at a bound that clamps the same way.
bool ParseCoordinate(const std::string& text, int& out)
{
    // The bound fits an int, so the cast below loses nothing.
    constexpr int64_t kFar = 1000000;
    int64_t value = 0;
    if (!ParseDecimalClamped(text, -kFar, kFar, value, Sign::Allowed)) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// Refuses a sign and the empty word, so that "-0" or "+5" fails as a frame, seed or scan code even
// though ParseDecimal is called with signs allowed.
bool IsAllDigits(const std::string& text)
{
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Tries the word as a decimal code, then as a name, then as 0:N and last as a single character.
// The order matters for digits: "5" is character code 5, while the digit key 5 has to be written
// as 53.
bool ParseKey(const std::string& word, KeyStroke& key, std::string& error)
{
    if (IsAllDigits(word)) {
        int64_t code = 0;
        if (!ParseDecimal(word, 0, 255, code, Sign::Allowed)) {
            error = "key code '" + Excerpt(word) + "' is not 0..255";
            return false;
        }
        key = KeyStroke{false, static_cast<uint8_t>(code)};
        return true;
    }
    for (const NamedKey& named : kNamedKeys) {
        if (word == named.name) {
            key = KeyStroke{named.extended, named.code};
            return true;
        }
    }
    // "0:N": any extended key by its scan code, typed as one key (0 and N
    // go into the keyboard buffer together or not at all).
    if (word.size() > 2 && word.compare(0, 2, "0:") == 0) {
        const std::string scan = word.substr(2);
        int64_t code = 0;
        if (!IsAllDigits(scan) || !ParseDecimal(scan, 0, 255, code, Sign::Allowed)) {
            error = "extended key '" + Excerpt(word) + "' needs a scan code 0..255 after 0:";
            return false;
        }
        key = KeyStroke{true, static_cast<uint8_t>(code)};
        return true;
    }
    // The two bounds shut out control characters and also bytes of 128 or more, whether char is
    // signed or not. A space never gets here from a script, since it separates words; it is
    // written as "space" or 32.
    if (word.size() == 1 && word[0] > ' ' && word[0] < 127) {
        key = KeyStroke{false, static_cast<uint8_t>(word[0])};
        return true;
    }
    error = "unknown key '" + Excerpt(word) + "'";
    return false;
}

// Left is bit 0, right bit 1 and middle bit 2, so "left+middle" gives 1 | 4 = 5, the same as the
// word "5". Naming a button twice changes nothing, and `buttons` is written only on success.
bool ParseButtons(const std::string& word, uint16_t& buttons, std::string& error)
{
    if (IsAllDigits(word)) {
        int64_t value = 0;
        if (!ParseDecimal(word, 0, 7, value, Sign::Allowed)) {
            error = "buttons '" + Excerpt(word) + "' is not 0..7";
            return false;
        }
        buttons = static_cast<uint16_t>(value);
        return true;
    }
    if (word == "none") {
        buttons = 0;
        return true;
    }
    uint16_t result = 0;
    std::stringstream parts(word);
    std::string part;
    while (std::getline(parts, part, '+')) {
        if (part == "left") {
            result |= 1;
        } else if (part == "right") {
            result |= 2;
        } else if (part == "middle") {
            result |= 4;
        } else {
            error = "unknown buttons '" + Excerpt(word) + "'";
            return false;
        }
    }
    // getline gives no empty part after a final '+', so "left+" would pass the loop as plain left,
    // and an empty word would never enter it. "+left" and "left++right" have already failed in the
    // loop on their empty part.
    if (word.empty() || word.back() == '+') {
        error = "unknown buttons '" + Excerpt(word) + "'";
        return false;
    }
    buttons = result;
    return true;
}

} // namespace

// Without a '#', find returns npos and substr keeps the whole line. The carriage return of a DOS
// line end counts as white space and so joins no word. A '#' cuts the line even inside a word, so
// that key has to be written as its code, 35.
std::vector<std::string> SplitWords(const std::string& line)
{
    std::string text = line.substr(0, line.find('#'));
    std::vector<std::string> words;
    std::stringstream in(text);
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

bool ParseInputCommand(const std::vector<std::string>& words, InputCommand& command,
                       std::string& error)
{
    if (words.empty()) {
        error = "missing command";
        return false;
    }
    const std::string& name = words[0];
    // Starting afresh keeps the keys of an earlier command from piling up and leaves `y` unset
    // when only X is given.
    command = InputCommand{};
    if (name == "mouse") {
        if (words.size() < 2 || words.size() > 3) {
            error = "mouse needs X and an optional Y";
            return false;
        }
        command.kind = InputCommand::Kind::Mouse;
        for (size_t i = 1; i < words.size(); ++i) {
            int value = 0;
            if (!ParseCoordinate(words[i], value)) {
                error = "mouse: '" + Excerpt(words[i]) + "' is not an integer";
                return false;
            }
            if (i == 1) {
                command.x = value;
            } else {
                command.y = value;
            }
        }
        return true;
    }
    if (name == "buttons") {
        if (words.size() != 2) {
            error = "buttons needs one value";
            return false;
        }
        command.kind = InputCommand::Kind::Buttons;
        return ParseButtons(words[1], command.buttons, error);
    }
    if (name == "key") {
        if (words.size() < 2) {
            error = "key needs at least one key";
            return false;
        }
        command.kind = InputCommand::Kind::Keys;
        for (size_t i = 1; i < words.size(); ++i) {
            KeyStroke key;
            // One bad key fails the whole command, even when the keys before it were good.
            if (!ParseKey(words[i], key, error)) {
                return false;
            }
            command.keys.push_back(key);
        }
        return true;
    }
    error = "unknown command '" + Excerpt(name) + "'";
    return false;
}

// Frame numbers may repeat but not go down: 0, 5, 5, 9 is accepted, 5 followed by 4 is not.
// Parsing stops at the first bad line, and the lines before it stay in `script`.
bool ParseScript(const std::string& text, Script& script, std::string& error)
{
    script = Script{};
    // A byte-order mark, as some editors put before UTF-8 text, is no part
    // of the first line.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // compare shortens its range to the text's length, so a text of fewer than three bytes simply
    // does not match.
    std::stringstream in(text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0
                             ? text.substr(kByteOrderMark.size())
                             : text);
    std::string line;
    int lineNumber = 0;
    uint32_t lastFrame = 0;
    bool anyCommand = false;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number in a message is the
        // one an editor shows.
        ++lineNumber;
        std::vector<std::string> words = SplitWords(line);
        if (words.empty()) {
            continue;
        }
        auto fail = [&](const std::string& message) {
            error = "line " + std::to_string(lineNumber) + ": " + message;
            return false;
        };
        if (words[0] == "seed") {
            int64_t seed = 0;
            // Blank lines and comments may stand before the seed, but no command and no second
            // seed. The test is whether a seed is present, so an earlier seed of 0 counts too.
            if (anyCommand || script.seed) {
                return fail("seed must be the first line");
            }
            // The upper limit is the largest uint32_t, so the cast below keeps the value.
            if (words.size() != 2 || !IsAllDigits(words[1]) || !ParseDecimal(words[1], 0, 4294967295ll, seed, Sign::Allowed)) {
                return fail("seed needs a number from 0 to 4294967295");
            }
            script.seed = static_cast<uint32_t>(seed);
            continue;
        }
        int64_t frame = 0;
        if (!IsAllDigits(words[0]) || !ParseDecimal(words[0], 0, 4294967295ll, frame, Sign::Allowed)) {
            return fail("'" + Excerpt(words[0]) + "' is not a frame number");
        }
        if (static_cast<uint32_t>(frame) < lastFrame) {
            return fail("frame " + Excerpt(words[0]) + " comes after frame " + std::to_string(lastFrame));
        }
        ScriptLine scriptLine;
        scriptLine.frame = static_cast<uint32_t>(frame);
        scriptLine.lineNumber = lineNumber;
        std::string message;
        // A line with a frame number alone passes an empty list here and fails as a missing
        // command.
        if (!ParseInputCommand(std::vector<std::string>(words.begin() + 1, words.end()),
                               scriptLine.command, message)) {
            return fail(message);
        }
        lastFrame = scriptLine.frame;
        anyCommand = true;
        script.lines.push_back(std::move(scriptLine));
    }
    return true;
}

bool ReadScriptFile(const std::string& path, Script& script, std::string& error)
{
    // A folder opens like a file here and would read as an empty script.
    std::error_code ec;
    // The error_code form does not throw; for a path that does not exist it returns false, and the
    // open below reports the problem.
    if (std::filesystem::is_directory(path, ec)) {
        error = "cannot read script " + Excerpt(path, kPathExcerptLength) + ": " + std::strerror(EISDIR);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read script " + Excerpt(path, kPathExcerptLength) + ": " + std::strerror(errno);
        return false;
    }
    // Read in pieces up to the limit, so that an endless file (a device, a
    // pipe) is refused rather than filling memory.
    std::string text;
    char piece[64 * 1024];
    // A text of exactly the limit still gets one more read, which tells a file of that size from a
    // larger one; at most one piece is held beyond the limit. The last, short read puts the stream
    // in a failed state, but gcount still gives its bytes, so the tail is kept.
    while (in && text.size() <= kMaxScriptBytes) {
        in.read(piece, sizeof piece);
        text.append(piece, static_cast<size_t>(in.gcount()));
    }
    if (text.size() > kMaxScriptBytes) {
        error = "script " + Excerpt(path, kPathExcerptLength) + " is larger than " + std::to_string(kMaxScriptBytes >> 20) +
                " MiB, far more than a game's input";
        return false;
    }
    // Reaching the end sets only the eof and fail bits; the bad bit means that reading itself went
    // wrong.
    if (in.bad()) {
        error = "cannot read script " + Excerpt(path, kPathExcerptLength) + ": " + std::strerror(errno);
        return false;
    }
    std::string message;
    if (!ParseScript(text, script, message)) {
        error = "script " + Excerpt(path, kPathExcerptLength) + ": " + message;
        return false;
    }
    return true;
}

void ApplyInputCommand(const InputCommand& command, pc::Machine& m)
{
    switch (command.kind) {
    case InputCommand::Kind::Mouse:
        // Without a Y the pointer stays on its current row.
        m.SetPointer(command.x, command.y ? *command.y : m.mouseY);
        break;
    case InputCommand::Kind::Buttons:
        m.SetButtons(command.buttons);
        break;
    case InputCommand::Kind::Keys:
        for (const KeyStroke& key : command.keys) {
            if (key.extended) {
                m.TypeExtended(key.code);
            } else {
                m.TypeCode(key.code);
            }
        }
        break;
    }
}

// A key without a name is written as its number and not as its character, because ParseKey would
// take a digit for a code: 'a' becomes 97, extended code 84 becomes 0:84. Comparing `extended` as
// well keeps 'G' (71) apart from home, which has the same code.
std::string KeyStrokeName(const KeyStroke& key)
{
    for (const NamedKey& named : kNamedKeys) {
        if (named.extended == key.extended && named.code == key.code) {
            return named.name;
        }
    }
    return key.extended ? "0:" + std::to_string(key.code) : std::to_string(key.code);
}

// Masking to three bits keeps the number within the 0..7 that ParseButtons accepts: 13 is written
// as 5.
std::string ButtonsName(uint16_t buttons)
{
    return std::to_string(buttons & 7);
}

std::string FormatScriptLine(uint32_t frame, const InputCommand& command)
{
    std::string line = std::to_string(frame);
    switch (command.kind) {
    case InputCommand::Kind::Mouse:
        line += " mouse " + std::to_string(command.x);
        // Y is left out when unset, so that reading the line back still means "keep the row" and
        // not row 0.
        if (command.y) {
            line += ' ' + std::to_string(*command.y);
        }
        break;
    case InputCommand::Kind::Buttons:
        line += " buttons " + ButtonsName(command.buttons);
        break;
    case InputCommand::Kind::Keys:
        line += " key";
        for (const KeyStroke& key : command.keys) {
            line += ' ' + KeyStrokeName(key);
        }
        break;
    }
    return line;
}

// The seed has to come first, since ParseScript refuses it after a command. Comments and blank
// lines of a script that was read are not kept, so line numbers can change.
std::string FormatScript(const Script& script)
{
    std::string text;
    if (script.seed) {
        text += "seed " + std::to_string(*script.seed) + "\n";
    }
    for (const ScriptLine& line : script.lines) {
        text += FormatScriptLine(line.frame, line.command);
        text.push_back('\n');
    }
    return text;
}
