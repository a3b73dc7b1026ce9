/*
 * Turns the text of a submitted game into a ReplayRecord in two passes. The first reads the '#'
 * lines at the top into the claims, and the second gives the whole text to the script parser. The
 * parsed script is then written back in canonical form and hashed, so the digest depends on the
 * moves and the seed, not on the header or the layout. The claims are only checked for form here,
 * not against the game.
 */
#include "server/record.h"

#include <charconv>
#include <openssl/evp.h>
#include <sstream>

namespace submitted {

namespace {

// The whole word must be a number: from_chars stops at the first character it cannot use, so "12x"
// fails by its end, and a sign, a "0x" prefix or a value past 64 bits fails too.
bool Number(const std::string& word, uint64_t& value, int base = 10)
{
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    return ec == std::errc() && end == word.data() + word.size() && !word.empty();
}

std::string Sha256Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    // High half first: the byte 0x3f gives "3f".
    for (unsigned int i = 0; i < size; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool ReadResult(const std::vector<std::string>& w, ClaimedResult& result)
{
    // result score S level L frames F exit C state H
    if (w.size() != 11 || w[1] != "score" || w[3] != "level" || w[5] != "frames" || w[7] != "exit" ||
        w[9] != "state") {
        return false;
    }
    uint64_t score, level, frames, exitCode, state;
    // Ranges are checked on the 64-bit values, before the casts below could cut them. The state
    // must be exactly 16 hex digits, leading zeros included.
    if (!Number(w[2], score) || !Number(w[4], level) || !Number(w[6], frames) || !Number(w[8], exitCode) ||
        !Number(w[10], state, 16) || w[10].size() != 16 || score > 0xffffffffu || level > 0xffffffffu ||
        frames > 0xffffffffu || exitCode > 255) {
        return false;
    }
    result = {static_cast<uint32_t>(score), static_cast<uint32_t>(level), static_cast<uint32_t>(frames),
              static_cast<int>(exitCode), state};
    return true;
}

} // namespace

bool ReadReplayRecord(const std::string& text, ReplayRecord& record, std::string& error)
{
    // Clears what an earlier read left; after a failure the record may be partly filled.
    record = ReplayRecord{};
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    auto fail = [&](const std::string& message) {
        error = "record line " + std::to_string(lineNumber) + ": " + message;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        // A blank line ends the header as well, so '#' lines further down are not read as claims.
        if (line.empty() || line[0] != '#') {
            break; // the header is the first lines, all comments
        }
        std::istringstream words(line.substr(1));
        std::vector<std::string> w;
        for (std::string word; words >> word;) {
            w.push_back(word);
        }
        if (w.empty()) {
            continue;
        }
        uint64_t value = 0;
        if (w[0] == "brodenhaim-replay") {
            if (w.size() != 2 || !Number(w[1], value) || value > 0xffffffffu) {
                return fail("bad format version");
            }
            record.formatVersion = static_cast<uint32_t>(value);
        } else if (w[0] == "date" && w.size() == 2) {
            // when the client says it was played: not needed to verify it
        } else if (w[0] == "game-version" && w.size() == 2) {
            // With any other number of words the line is passed over, like an unknown one, and a
            // version left empty is refused after the loop.
            record.gameVersion = w[1];
        } else if (w[0] == "player") {
            // Cut from the line itself, not from the split words, so spaces inside a name survive:
            // in "# player Ann Lee" at is 8 and the name starts at 9.
            const size_t at = line.find("player") + 6;
            record.player = at < line.size() ? line.substr(at + 1) : "";
        } else if (w[0] == "result") {
            ClaimedResult result;
            if (!ReadResult(w, result)) {
                return fail("bad result line");
            }
            // A later result line replaces an earlier one, while checkpoints add up in the order
            // given.
            record.result = result;
        } else if (w[0] == "digest-every") {
            if (w.size() != 2 || !Number(w[1], value) || value == 0 || value > 0xffffffffu) {
                return fail("bad digest interval");
            }
            record.digestEvery = static_cast<uint32_t>(value);
        } else if (w[0] == "checkpoint") {
            uint64_t state = 0;
            if (w.size() != 3 || !Number(w[1], value) || value > 0xffffffffu || w[2].size() != 16 ||
                !Number(w[2], state, 16)) {
                return fail("bad checkpoint line");
            }
            record.checkpoints.emplace_back(static_cast<uint32_t>(value), state);
        }
    }
    lineNumber = 0;
    // 0 means that no format line was read, or that it said 0.
    if (record.formatVersion == 0) {
        error = "not a replay record (no \"# brodenhaim-replay\" line)";
        return false;
    }
    if (record.formatVersion != kReplayFormatVersion) {
        error = "unknown record format version " + std::to_string(record.formatVersion);
        return false;
    }
    if (record.gameVersion.empty()) {
        error = "the record does not say the game's version";
        return false;
    }
    if (!ParseScript(text, record.script, error)) {
        error = "script " + error;
        return false;
    }
    // The parser accepts a script without a seed, but a record must have one.
    if (!record.script.seed) {
        error = "the script has no seed line";
        return false;
    }
    record.scriptDigest = Sha256Hex(NormalisedScript(record.script));
    return true;
}

// The digest is taken over this exact text, so changing a word, a space or the order here gives
// the same game another digest.
std::string NormalisedScript(const Script& script)
{
    std::string out;
    if (script.seed) {
        out += "seed " + std::to_string(*script.seed) + "\n";
    }
    for (const ScriptLine& line : script.lines) {
        out += std::to_string(line.frame);
        const InputCommand& c = line.command;
        switch (c.kind) {
        case InputCommand::Kind::Mouse:
            out += " mouse " + std::to_string(c.x);
            // The second coordinate is written only when the script gave one: "120 mouse 40" and
            // "120 mouse 40 7" stay different.
            if (c.y) {
                out += " " + std::to_string(*c.y);
            }
            break;
        case InputCommand::Kind::Buttons:
            out += " buttons " + ButtonsName(c.buttons);
            break;
        case InputCommand::Kind::Keys:
            out += " key";
            for (const KeyStroke& key : c.keys) {
                out += " " + KeyStrokeName(key);
            }
            break;
        }
        out += "\n";
    }
    return out;
}

} // namespace submitted
