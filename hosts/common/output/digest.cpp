/*
 * Reduces the game state, the picture, the DAC and the text screen to 64-bit digests, writes them
 * as lines of text, reads such lines back and compares two runs. GAME_STATE_FIELDS is expanded
 * once each for names, values and JSON, so one index means the same field in all three.
 * DigestRecorder makes the lines while the game runs, from the globals gameState and pc::machine
 * and the screen it was given. ParseDigests turns the text into Digests, and CompareDigests
 * reports the first difference between two of them.
 */
#include "hosts/common/output/digest.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "game/state_fields.h"
#include "hosts/common/command_line/decimal.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace {

// How many numbers a member contributes, taken from its type, so the loops over names and JSON
// entries follow a change of an array's size.
template <typename Member>
constexpr size_t kEntries = stateFields::kValues<Member>;

} // namespace

// Filled by a lambda that runs once during static initialisation, so initialisers in other source
// files cannot count on it. A plain field gets its member's name; an array gets its key with an
// index, which works by joining string literals, so the key in the list has to be a literal.
const std::array<std::string, kStateFieldCount> kStateFieldNames = [] {
    std::array<std::string, kStateFieldCount> names;
    size_t i = 0;
#define NAME(member) names[i++] = #member;
#define ARRAY_NAMES(member, key)                                          \
    for (size_t e = 0; e < kEntries<decltype(GameState::member)>; ++e) { \
        names[i++] = key "[" + std::to_string(e) + "]";                  \
    }
    GAME_STATE_FIELDS(NAME, ARRAY_NAMES)
#undef NAME
#undef ARRAY_NAMES
    return names;
}();

// Each byte is XORed in before the multiplication, which wraps modulo 2^64. Passing an earlier
// result as hash continues it: hashing two pieces in turn gives the same value as hashing them
// joined, and DacDigest and TextDigest rely on that.
uint64_t Fnv1a64(const uint8_t* data, size_t size, uint64_t hash)
{
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// The entries of an array are taken in index order, so every value lands at the index of its name
// in kStateFieldNames.
std::array<int32_t, kStateFieldCount> StateValues(const GameState& s)
{
    std::array<int32_t, kStateFieldCount> values{};
    size_t i = 0;
#define VALUE(member) values[i++] = static_cast<int32_t>(s.member);
#define ARRAY_VALUES(member, key)        \
    for (const auto entry : s.member) {  \
        values[i++] = static_cast<int32_t>(entry); \
    }
    GAME_STATE_FIELDS(VALUE, ARRAY_VALUES)
#undef VALUE
#undef ARRAY_VALUES
    return values;
}

uint64_t StateDigest(const std::array<int32_t, kStateFieldCount>& values)
{
    uint8_t bytes[kStateFieldCount * 4];
    for (size_t i = 0; i < kStateFieldCount; ++i) {
        const uint32_t v = static_cast<uint32_t>(values[i]);
        for (int b = 0; b < 4; ++b) {
            // Shifting out the low byte first gives the same bytes on a machine of any byte order:
            // 258 becomes 02 01 00 00 and -2 becomes FE FF FF FF.
            bytes[4 * i + b] = static_cast<uint8_t>(v >> (8 * b));
        }
    }
    return Fnv1a64(bytes, sizeof bytes);
}

// Reads pc::kSurfaceBytes bytes, so the pointer must not be null and must have that many behind
// it.
uint64_t PictureDigest(const uint8_t* displayMemory)
{
    return Fnv1a64(displayMemory, pc::kSurfaceBytes);
}

uint64_t DacDigest(const DacEntries& dac)
{
    // This must equal the default start of Fnv1a64; then the 256 chained steps of three bytes give
    // the digest of one 768-byte block.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const auto& entry : dac) {
        hash = Fnv1a64(entry.data(), 3, hash);
    }
    return hash;
}

namespace {

// Pads to 16 lower-case digits, the only form ParseHex accepts: 255 becomes 00000000000000ff. The
// 17th char holds the terminating zero.
std::string Hex(uint64_t v)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, v);
    return text;
}

uint64_t TextDigest(const pc::Machine& m)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const pc::TextCell& cell : m.textScreen) {
        // The two bytes are laid out by hand, so the order of the members in TextCell and any
        // padding do not affect the digest.
        const uint8_t bytes[2] = {cell.character, cell.attribute};
        hash = Fnv1a64(bytes, 2, hash);
    }
    return hash;
}

} // namespace

// ParseCheckpoint expects the parts in exactly this order. A null picture or dac drops its key
// together with its digest.
std::string DigestCheckpointLine(uint32_t frame, const std::array<int32_t, kStateFieldCount>& values,
                                 ShownScreen shown)
{
    std::string line = "frame " + std::to_string(frame) + " state " + Hex(StateDigest(values));
    if (shown.picture != nullptr) {
        line += " picture " + Hex(PictureDigest(shown.picture));
    }
    if (shown.dac != nullptr) {
        line += " dac " + Hex(DacDigest(*shown.dac));
    }
    line += " values";
    for (int32_t v : values) {
        line += ' ';
        line += std::to_string(v);
    }
    line += '\n';
    return line;
}

// Gives five words, or seven with the text digest; ParseEnd tells the two forms apart by that
// count.
std::string DigestEndLine(uint32_t frame, int exitCode, std::optional<uint64_t> textDigest)
{
    std::string line = "end frame " + std::to_string(frame) + " exit " + std::to_string(exitCode);
    if (textDigest) {
        line += " text " + Hex(*textDigest);
    }
    return line + "\n";
}

// Stops at the first bad field; the entries of values before it are already overwritten by then.
// Members of the object that the field list does not know are ignored.
bool StateValuesFromJson(const nlohmann::json& state, std::array<int32_t, kStateFieldCount>& values,
                         std::string& error)
{
    size_t i = 0;
    bool ok = true;
    // The contains test has to come first, because operator[] on a const json object must not be
    // used with a key that is absent.
    auto member = [&](const char* key) { return state.is_object() && state.contains(key) ? &state[key] : nullptr; };
    // i advances only on success, so at a failure it still points at the name to report. After
    // that ok turns the remaining calls into no-ops, which keeps the first error. A value written
    // as 3.0 is a float to the library and is refused.
    auto take = [&](const nlohmann::json* v) {
        if (!ok) {
            return;
        }
        if (v == nullptr || !v->is_number_integer() || *v < INT32_MIN || *v > INT32_MAX) {
            error = "the state has no integer " + kStateFieldNames[i];
            ok = false;
            return;
        }
        values[i++] = v->get<int32_t>();
    };
#define FROM_JSON(name) take(member(#name));
#define ARRAY_FROM_JSON(name, key)                                        \
    {                                                                     \
        const nlohmann::json* a = member(key);                            \
        for (size_t e = 0; e < kEntries<decltype(GameState::name)>; ++e) { \
            take(a != nullptr && a->is_array() && a->size() > e ? &(*a)[e] : nullptr); \
        }                                                                 \
    }
    GAME_STATE_FIELDS(FROM_JSON, ARRAY_FROM_JSON)
#undef FROM_JSON
#undef ARRAY_FROM_JSON
    return ok;
}

// The leading '#' makes ParseDigests skip this line as a comment.
std::string DigestRecorder::Header()
{
    return "# brodenhaim digests: FNV-1a 64 of the state, the picture and the DAC (hosts/common/output/digest.h)\n";
}

// An interval of 0 becomes the default, since FrameEnded divides by it. The pointers in shown are
// kept, so what they point to must stay valid for as long as frames are recorded.
DigestRecorder::DigestRecorder(uint32_t every, ShownScreen shown)
    : every_(every == 0 ? kDefaultDigestEvery : every), shown_(shown)
{
    if (shown_.picture != nullptr) {
        picture_.resize(pc::kSurfaceBytes);
    }
}

// Writes a line at each multiple of the interval and otherwise only keeps a copy of the frame.
// With an interval of 500 and a run of 1234 frames, the lines for 500 and 1000 come from here and
// the one for 1234 from ProgramEnding.
std::string DigestRecorder::FrameEnded(uint32_t frame)
{
    lastFrame_ = frame;
    if (frame % every_ == 0) {
        lastWritten_ = true;
        return DigestCheckpointLine(frame, StateValues(gameState), shown_);
    }
    lastWritten_ = false;
    state_ = gameState;
    if (shown_.picture != nullptr) {
        std::memcpy(picture_.data(), shown_.picture, picture_.size());
    }
    if (shown_.dac != nullptr) {
        dac_ = *shown_.dac;
    }
    return "";
}

// lastWritten_ starts out true, so a run that ends before any frame gives just an end line for
// frame 0. The text screen is read live, unlike the last frame, which comes from the copies.
std::string DigestRecorder::ProgramEnding(int exitCode)
{
    std::string text;
    if (!lastWritten_) {
        // The copies stand in only for what the run shows, so this line leaves out the same parts
        // as the earlier ones.
        const ShownScreen kept{shown_.picture != nullptr ? picture_.data() : nullptr,
                               shown_.dac != nullptr ? &dac_ : nullptr};
        text = DigestCheckpointLine(lastFrame_, StateValues(state_), kept);
        lastWritten_ = true;
    }
    return text + DigestEndLine(lastFrame_, exitCode, TextDigest(pc::machine));
}

// ---------------------------------------------------------------------------
// Reading and comparing

namespace {

bool ParseHex(const std::string& word, uint64_t& out)
{
    // With the length and digits checked, stoull cannot throw, and it never sees a sign or a "0x"
    // prefix.
    if (word.size() != 16 || word.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return false;
    }
    out = std::stoull(word, nullptr, 16);
    return true;
}

// Reads "key value" pairs; keys must come in this order, picture and dac
// each may be left out.
bool ParseCheckpoint(const std::vector<std::string>& w, DigestCheckpoint& c)
{
    int64_t frame = 0;
    if (w.size() < 4 || w[0] != "frame" || !ParseDecimal(w[1], 0, 4294967295ll, frame, Sign::Allowed) ||
        w[2] != "state" || !ParseHex(w[3], c.state)) {
        return false;
    }
    c.frame = static_cast<uint32_t>(frame);
    size_t next = 4;
    // next moves from 4 to 6 to 8 as the keys are found. With dac before picture, the picture step
    // finds nothing, the dac step takes its pair, and the leftover "picture" fails the test for
    // "values" below.
    for (auto [key, digest] : {std::pair{"picture", &c.picture}, std::pair{"dac", &c.dac}}) {
        uint64_t value = 0;
        if (next < w.size() && w[next] == key) {
            if (next + 1 == w.size() || !ParseHex(w[next + 1], value)) {
                return false;
            }
            *digest = value;
            next += 2;
        }
    }
    if (next == w.size()) {
        return true;
    }
    // The values come all together or not at all. After both picture and dac, next is 8, so 8 + 1
    // + 47 = 56 words are needed.
    if (w[next] != "values" || w.size() != next + 1 + kStateFieldCount) {
        return false;
    }
    for (size_t i = next + 1; i < w.size(); ++i) {
        int64_t v = 0;
        if (!ParseDecimal(w[i], INT32_MIN, INT32_MAX, v, Sign::Allowed)) {
            return false;
        }
        c.values.push_back(static_cast<int32_t>(v));
    }
    return true;
}

bool ParseEnd(const std::vector<std::string>& w, DigestEnd& end)
{
    int64_t frame = 0;
    int64_t code = 0;
    // The word count is tested first so that w[0] to w[4] exist; six words would mean a text key
    // without its digest or a stray word.
    if ((w.size() != 5 && w.size() != 7) || w[0] != "end" || w[1] != "frame" ||
        !ParseDecimal(w[2], 0, 4294967295ll, frame, Sign::Allowed) || w[3] != "exit" || !ParseDecimal(w[4], -255, 255, code, Sign::Allowed)) {
        return false;
    }
    end.frame = static_cast<uint32_t>(frame);
    end.exitCode = static_cast<int>(code);
    if (w.size() == 7) {
        uint64_t text = 0;
        if (w[5] != "text" || !ParseHex(w[6], text)) {
            return false;
        }
        end.text = text;
    }
    return true;
}

} // namespace

// Succeeds without an end line too, and leaves end empty. On failure digests holds the lines read
// so far, possibly with the bad one, so it should not be used.
bool ParseDigests(const std::string& text, Digests& digests, std::string& error)
{
    digests = Digests{};
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Without a '#', find gives npos and the whole line is kept. Blank and comment lines still
        // count in number, so messages match the file.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) {
            w.push_back(word);
        }
        if (w.empty()) {
            continue;
        }
        bool ok = false;
        if (digests.end) {
            error = "line " + std::to_string(number) + ": nothing may follow the end line";
            return false;
        }
        if (w[0] == "frame") {
            DigestCheckpoint c;
            // Frames must rise strictly, because CompareDigests walks both lists forward only
            // once. The test runs before push_back, while back() is still the previous checkpoint.
            ok = ParseCheckpoint(w, c) && (digests.checkpoints.empty() || c.frame > digests.checkpoints.back().frame);
            digests.checkpoints.push_back(c);
        } else if (w[0] == "end") {
            DigestEnd end;
            ok = ParseEnd(w, end);
            digests.end = end;
        }
        if (!ok) {
            error = "line " + std::to_string(number) + ": not a digest line (frames in order)";
            return false;
        }
    }
    return true;
}

// The expected run leads. Extra checkpoints in the actual run are passed over, so a run recorded
// every 250 frames can be checked against one recorded every 500.
std::string CompareDigests(const Digests& expected, const Digests& actual)
{
    size_t a = 0;
    for (const DigestCheckpoint& e : expected.checkpoints) {
        while (a < actual.checkpoints.size() && actual.checkpoints[a].frame < e.frame) {
            ++a;
        }
        if (a == actual.checkpoints.size() || actual.checkpoints[a].frame != e.frame) {
            std::string ran = actual.end ? "ended after frame " + std::to_string(actual.end->frame)
                                         : "stopped without an end line";
            return "frame " + std::to_string(e.frame) + ": no checkpoint in the run (it " + ran + ")";
        }
        const DigestCheckpoint& c = actual.checkpoints[a];
        std::string fields;
        auto add = [&](const std::string& what) { fields += (fields.empty() ? "" : ", ") + what; };
        // The digest decides whether the state differs; the values only serve to name the fields.
        // If either side has no values, or they show no difference, the entry is just "state".
        if (c.state != e.state) {
            if (c.values.size() == kStateFieldCount && e.values.size() == kStateFieldCount) {
                for (size_t i = 0; i < kStateFieldCount; ++i) {
                    if (c.values[i] != e.values[i]) {
                        add(kStateFieldNames[i] + " " + std::to_string(c.values[i]) + " (expected " +
                            std::to_string(e.values[i]) + ")");
                    }
                }
            }
            if (fields.empty()) {
                add("state");
            }
        }
        // What either run left out is not compared.
        if (c.picture && e.picture && *c.picture != *e.picture) {
            add("picture");
        }
        if (c.dac && e.dac && *c.dac != *e.dac) {
            add("dac");
        }
        if (!fields.empty()) {
            return "frame " + std::to_string(e.frame) + ": " + fields;
        }
    }
    // An expected file without an end line asks nothing about how the run ended.
    if (!expected.end) {
        return "";
    }
    if (!actual.end) {
        return "the run stopped without an end line (expected to end after frame " +
               std::to_string(expected.end->frame) + " with exit " + std::to_string(expected.end->exitCode) + ")";
    }
    const DigestEnd& e = *expected.end;
    const DigestEnd& c = *actual.end;
    if (c.frame != e.frame || c.exitCode != e.exitCode) {
        return "end: after frame " + std::to_string(c.frame) + " exit " + std::to_string(c.exitCode) +
               " (expected frame " + std::to_string(e.frame) + " exit " + std::to_string(e.exitCode) + ")";
    }
    // Reached only when the frame and exit code agree, and compared only if both sides recorded a
    // text digest.
    if (e.text && c.text && *e.text != *c.text) {
        return "end: text screen";
    }
    return "";
}
