/*
 * Builds, writes and reads the text of a replay record: a header of '#' lines, then the script
 * that was played. BuildReplayRecord and ParseReplayRecord both fill a local record, pass it
 * through CheckFields and hand it to the caller only when that finds nothing wrong, so a failure
 * leaves the caller's record as it was and a message in `error`. FormatReplayRecord checks nothing
 * itself and relies on a record that has been through one of them. The helpers at the top are
 * strict about spelling, so that a number or digest has one written form. Nothing is kept between
 * calls.
 */
#include "hosts/common/record/replay_record.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <sstream>
#include <utility>

#include <openssl/evp.h>

#include "hosts/common/command_line/excerpt.h"
#include "hosts/common/output/code_page.h"

namespace {

// The header's words, in the order a record writes them.
constexpr const char* kMagic = "brodenhaim-replay";

// Takes the whole word or nothing. In base 10 a leading zero is refused, so 7 passes and 07 does
// not; base 16 keeps its zeros because Hex pads with them. Twenty characters hold the largest
// 64-bit value in decimal, and from_chars reports anything beyond that as out of range. It also
// takes no plus sign or leading space.
bool Number(const std::string& word, uint64_t max, uint64_t& value, int base = 10)
{
    if (word.empty() || word.size() > 20 || (word.size() > 1 && word[0] == '0' && base == 10)) {
        return false;
    }
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    return ec == std::errc() && end == word.data() + word.size() && value <= max;
}

// The explicit digit set is needed because from_chars would also read capital letters, which Hex
// never writes.
bool Hex16(const std::string& word, uint64_t& value)
{
    return word.size() == 16 && word.find_first_not_of("0123456789abcdef") == std::string::npos &&
           Number(word, UINT64_MAX, value, 16);
}

std::string Hex(uint64_t value)
{
    static const char* digits = "0123456789abcdef";
    std::string text(16, '0');
    // Fills from the right, four bits at a time, so the leading places keep their '0': 0x1f comes
    // out as fourteen zeros and then 1f.
    for (int i = 15; i >= 0; --i, value >>= 4) {
        text[static_cast<size_t>(i)] = digits[value & 15];
    }
    return text;
}

// Splits at any run of white space, so a header line with doubled spaces still parses.
// FormatReplayRecord writes single ones, so such a text does not come back byte for byte, and
// PackRecord then falls to its plain form.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// No white space is let through: the parser reads the version as a single word.
bool IsGameVersion(const std::string& v)
{
    return !v.empty() && v.size() <= 32 &&
           v.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.+-~") ==
               std::string::npos;
}

bool IsPrintable(uint32_t cp)
{
    // This also keeps line breaks out of a name, which would otherwise end the player line early
    // and start another line in the record.
    if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) {
        return false; // control characters
    }
    // Marks that turn the direction of the text around it, and the
    // invisible separators and byte-order mark.
    if ((cp >= 0x200b && cp <= 0x200f) || (cp >= 0x2028 && cp <= 0x202e) || (cp >= 0x2060 && cp <= 0x2069) ||
        cp == 0xfeff || cp == 0x061c) {
        return false;
    }
    return true;
}

} // namespace

// Gives the reason a name is refused, or an empty string when it is good.
std::string CheckPlayerName(const std::string& name)
{
    if (name.empty()) {
        return "the name is empty";
    }
    size_t count = 0;
    // NextUtf8CodePoint moves `i` on, so the loop has no step of its own. The count is of code
    // points, not bytes: a two-byte letter counts once against kMaxPlayerName.
    for (size_t i = 0; i < name.size();) {
        uint32_t cp = 0;
        if (!NextUtf8CodePoint(name, i, cp)) {
            return "the name is not UTF-8 text";
        }
        if (!IsPrintable(cp)) {
            return "the name holds a character that is not printable";
        }
        ++count;
    }
    if (count > kMaxPlayerName) {
        return "the name is longer than " + std::to_string(kMaxPlayerName) + " characters";
    }
    if (name.front() == ' ' || name.back() == ' ') {
        return "the name starts or ends with a space";
    }
    return "";
}

bool IsUtcTimestamp(const std::string& t)
{
    // The length is tested first, as the fixed positions after it are read without further checks.
    if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' ||
        t[19] != 'Z') {
        return false;
    }
    // Gives the number at a fixed place, or -1 for a character that is not a digit or a value out
    // of range; no field can be negative, so -1 is free to mean failure.
    const auto field = [&](size_t at, size_t length, uint64_t min, uint64_t max) {
        uint64_t v = 0;
        for (size_t k = at; k < at + length; ++k) {
            if (t[k] < '0' || t[k] > '9') {
                return -1ll;
            }
            v = v * 10 + static_cast<uint64_t>(t[k] - '0');
        }
        return v >= min && v <= max ? static_cast<long long>(v) : -1ll;
    };
    const long long year = field(0, 4, 1970, 9999), month = field(5, 2, 1, 12), day = field(8, 2, 1, 31);
    // The month must be known good before it indexes kDays below. Seconds go up to 60 to admit a
    // leap second.
    if (year < 0 || month < 0 || day < 0 || field(11, 2, 0, 23) < 0 || field(14, 2, 0, 59) < 0 ||
        field(17, 2, 0, 60) < 0) {
        return false;
    }
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February has 29 in the table and loses it here outside leap years: 2000-02-29 passes through
    // the 400 rule, 2100-02-29 is refused.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] && !(month == 2 && day == 29 && !leap);
}

std::string UtcTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// The one spelling of a script, used both for the end of a record and for the digest, so the
// digest equals the SHA-256 of the record's text after its header.
std::string NormalisedScript(const Script& script)
{
    return FormatScript(script);
}

std::string Sha256OfText(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
    std::string hex;
    // High four bits first, two lower-case digits a byte: 64 characters for the 32 bytes of
    // SHA-256.
    for (unsigned int i = 0; i < size; ++i) {
        hex += "0123456789abcdef"[digest[i] >> 4];
        hex += "0123456789abcdef"[digest[i] & 15];
    }
    return hex;
}

std::string NormalisedScriptDigest(const Script& script)
{
    return Sha256OfText(NormalisedScript(script));
}

namespace {

// What the parser checks of a record's fields, for the builder as well.
std::string CheckFields(const ReplayRecord& r)
{
    if (!IsGameVersion(r.gameVersion)) {
        return "the game version '" + Excerpt(r.gameVersion) + "' is not a version";
    }
    if (!IsUtcTimestamp(r.date)) {
        return "the date '" + Excerpt(r.date) + "' is not a UTC time as 2026-12-25T22:58:04Z";
    }
    if (std::string why = CheckPlayerName(r.player); !why.empty()) {
        return why;
    }
    // The same bounds as the parser's result line; a record from BuildReplayRecord meets them
    // first here.
    if (r.result.score > 65535 || r.result.level > 255 || r.result.exitCode < 0 || r.result.exitCode > 255) {
        return "the result is out of range";
    }
    // Must come before the division below.
    if (r.digestEvery == 0) {
        return "the digest interval is 0";
    }
    // A checkpoint falls at each full interval and none at a partial last one: 1000 frames with an
    // interval of 300 need three, at frames 300, 600 and 900. The column form stores no count or
    // frame numbers and works them out by this same rule.
    if (r.checkpoints.size() != r.result.frames / r.digestEvery) {
        return "the record has " + std::to_string(r.checkpoints.size()) + " checkpoints where " +
               std::to_string(r.result.frames) + " frames need " + std::to_string(r.result.frames / r.digestEvery);
    }
    for (size_t i = 0; i < r.checkpoints.size(); ++i) {
        if (r.checkpoints[i].frame != (i + 1) * r.digestEvery) {
            return "checkpoint " + std::to_string(i + 1) + " is at frame " + std::to_string(r.checkpoints[i].frame) +
                   ", not " + std::to_string((i + 1) * r.digestEvery);
        }
    }
    // ColumnBody reads the seed without testing for it, so a parsed record must have one.
    if (!r.script.seed) {
        return "the script has no seed line";
    }
    return "";
}

} // namespace

bool BuildReplayRecord(const Script& script, const std::string& player, const std::string& gameVersion,
                       const std::string& date, const ReplayResult& result, uint32_t digestEvery,
                       const std::vector<ReplayCheckpoint>& checkpoints, ReplayRecord& record, std::string& error)
{
    ReplayRecord r;
    r.gameVersion = gameVersion;
    r.date = date;
    r.player = player;
    r.result = result;
    r.digestEvery = digestEvery;
    r.checkpoints = checkpoints;
    r.script = script;
    error = CheckFields(r);
    if (!error.empty()) {
        return false;
    }
    record = std::move(r);
    return true;
}

std::string FormatReplayRecord(const ReplayRecord& r)
{
    std::string text = "# " + std::string(kMagic) + ' ' + std::to_string(r.formatVersion) + '\n';
    text += "# game-version " + r.gameVersion + '\n';
    text += "# date " + r.date + '\n';
    text += "# player " + r.player + '\n';
    text += "# result score " + std::to_string(r.result.score) + " level " + std::to_string(r.result.level) +
            " frames " + std::to_string(r.result.frames) + " exit " + std::to_string(r.result.exitCode) +
            " state " + Hex(r.result.lastState) + '\n';
    text += "# digest-every " + std::to_string(r.digestEvery) + '\n';
    for (const ReplayCheckpoint& c : r.checkpoints) {
        text += "# checkpoint " + std::to_string(c.frame) + ' ' + Hex(c.state) + '\n';
    }
    // The script has to come last: TextFromColumns formats a record with no script lines and then
    // appends them one at a time.
    return text + NormalisedScript(r.script);
}

bool ParseReplayRecord(const std::string& text, ReplayRecord& record, std::string& error)
{
    if (text.size() > kMaxRecordBytes) {
        error = "the record is larger than " + std::to_string(kMaxRecordBytes >> 20) + " MiB";
        return false;
    }
    ReplayRecord r;
    // 0 means no format line has been read; it is tested after the loop.
    r.formatVersion = 0;
    bool haveVersion = false, haveDate = false, havePlayer = false, haveResult = false, haveEvery = false;
    size_t at = 0;
    int lineNumber = 0;
    auto fail = [&](const std::string& message) {
        error = "record line " + std::to_string(lineNumber) + ": " + message;
        return false;
    };
    // The header ends at the first line that does not start with '#'. A '#' line further down
    // belongs to the script and is not read as a field.
    while (at < text.size() && text[at] == '#') {
        ++lineNumber;
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(at, end - at);
        // Without a final line break this lands one past the end of the text, which the loop's
        // condition allows for.
        at = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.size() < 2 || line[1] != ' ') {
            return fail("a header line is '# FIELD VALUE'");
        }
        const std::vector<std::string> w = Words(line.substr(2));
        const std::string field = w.empty() ? "" : w[0];
        const auto once = [&](bool& seen) {
            const bool first = !seen;
            seen = true;
            return first;
        };
        uint64_t v = 0;
        // The format line counts only as the first line; further down its word is an unknown
        // field.
        if (lineNumber == 1) {
            if (field != kMagic) {
                return fail("not a replay record (it starts with no '# " + std::string(kMagic) + " N' line)");
            }
            if (w.size() != 2 || !Number(w[1], UINT32_MAX, v)) {
                return fail("the format version is not a number");
            }
            if (v != kReplayFormatVersion) {
                return fail("record format " + Excerpt(w[1]) + " is not known to this version (it reads " +
                            std::to_string(kReplayFormatVersion) + ")");
            }
            r.formatVersion = static_cast<uint32_t>(v);
        } else if (field == "game-version") {
            if (!once(haveVersion) || w.size() != 2) {
                return fail("game-version must be given once, as one word");
            }
            r.gameVersion = w[1];
        } else if (field == "date") {
            if (!once(haveDate) || w.size() != 2) {
                return fail("date must be given once, as one word");
            }
            r.date = w[1];
        } else if (field == "player") {
            if (!once(havePlayer)) {
                return fail("player is given twice");
            }
            // The name is cut from the line itself, after the nine characters of '# player ',
            // because splitting into words would lose its inner spaces: '# player Ann Lee' gives
            // 'Ann Lee'. The comparison below refuses a bare '# player' and any other spacing
            // before the name.
            r.player = line.size() > 9 ? line.substr(9) : "";
            if (line.compare(2, 7, "player ") != 0) {
                return fail("player needs a name");
            }
        } else if (field == "result") {
            // result score S level L frames F exit C state H
            uint64_t score = 0, level = 0, frames = 0, exitCode = 0;
            // The word count is tested before the words are indexed: five labels, five values and
            // 'result' make 11.
            if (!once(haveResult) || w.size() != 11 || w[1] != "score" || !Number(w[2], 65535, score) ||
                w[3] != "level" || !Number(w[4], 255, level) || w[5] != "frames" ||
                !Number(w[6], UINT32_MAX, frames) || w[7] != "exit" || !Number(w[8], 255, exitCode) ||
                w[9] != "state" || !Hex16(w[10], r.result.lastState)) {
                return fail("result must be given once, as 'result score S level L frames F exit C state H'");
            }
            r.result.score = static_cast<uint32_t>(score);
            r.result.level = static_cast<uint32_t>(level);
            r.result.frames = static_cast<uint32_t>(frames);
            r.result.exitCode = static_cast<int>(exitCode);
        } else if (field == "digest-every") {
            if (!once(haveEvery) || w.size() != 2 || !Number(w[1], UINT32_MAX, v) || v == 0) {
                return fail("digest-every must be given once, as a number of frames");
            }
            r.digestEvery = static_cast<uint32_t>(v);
        } else if (field == "checkpoint") {
            ReplayCheckpoint c;
            // Only the form is checked here. Number and spacing depend on result and digest-every,
            // which may stand on later lines, so CheckFields tests them at the end.
            if (w.size() != 3 || !Number(w[1], UINT32_MAX, v) || !Hex16(w[2], c.state)) {
                return fail("a checkpoint is 'checkpoint FRAME H'");
            }
            c.frame = static_cast<uint32_t>(v);
            r.checkpoints.push_back(c);
        } else {
            return fail("unknown header field '" + Excerpt(field) + "'");
        }
    }
    // Reached when the text is empty or its first character is not '#', so the loop never ran.
    if (r.formatVersion == 0) {
        error = "not a replay record (it starts with no '# " + std::string(kMagic) + " N' line)";
        return false;
    }
    if (!haveVersion || !haveDate || !havePlayer || !haveResult || !haveEvery) {
        error = std::string("the record's header has no ") +
                (!haveVersion ? "game-version" : !haveDate ? "date" : !havePlayer ? "player" : !haveResult ? "result" : "digest-every") +
                " line";
        return false;
    }
    std::string message;
    // The script parser gets the whole text, header included, so the header has to stay in a form
    // it accepts.
    if (!ParseScript(text, r.script, message)) {
        error = "the record's script: " + message;
        return false;
    }
    error = CheckFields(r);
    if (!error.empty()) {
        error = "the record: " + error;
        return false;
    }
    record = std::move(r);
    return true;
}
