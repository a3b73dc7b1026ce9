#include "hosts/common/record/record_packing.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include <zlib.h>

namespace {

// The first byte of the column form and of the plain form. Their low four
// bits are not 8, the only compression method a zlib stream may name, so no
// blob of schema 1 (a bare zlib stream) starts with either.
constexpr unsigned char kColumnTag = 'C';
constexpr unsigned char kPlainTag = 'T';

// A command's kind in the column form, one byte a line: the pointer with X
// alone or with X and Y, the buttons (their state added to kButtons), keys.
enum : uint8_t { kMouseX = 0, kMouseXY = 1, kButtons = 2, kKeys = kButtons + 8, kKindCount };

// One zlib stream of the pieces in turn, each piece in deflate blocks of
// its own: each kind of number gets the codes that suit it, and a piece
// still finds its repeats in the ones before.
std::string Deflate(const std::vector<std::string>& pieces)
{
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) {
        throw std::bad_alloc(); // the only way it fails with these settings
    }
    size_t total = 0;
    for (const std::string& piece : pieces) {
        total += piece.size();
    }
    // Room for all of it, and a block's end for each piece.
    std::string out(deflateBound(&z, static_cast<uLong>(total)) + 16 * pieces.size() + 64, '\0');
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        const bool last = i + 1 == pieces.size();
        if (pieces[i].empty() && !last) {
            continue;
        }
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pieces[i].data()));
        z.avail_in = static_cast<uInt>(pieces[i].size());
        // A short piece goes on in the block of the next: a block's codes
        // cost more than they would save it.
        constexpr size_t kOwnBlock = 24;
        const int status = deflate(&z, last ? Z_FINISH : pieces[i].size() < kOwnBlock ? Z_NO_FLUSH : Z_BLOCK);
        if (status != (last ? Z_STREAM_END : Z_OK) || z.avail_in != 0) {
            deflateEnd(&z);
            throw std::bad_alloc(); // out of room: not with a buffer of this size
        }
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Inflates a whole zlib stream that starts at `from`, to at most `limit` bytes.
bool Inflate(const std::string& data, size_t from, size_t limit, std::string& out, std::string& error)
{
    if (data.size() - from > limit) {
        error = "the kept record is larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        error = "cannot start decompression";
        return false;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + from));
    z.avail_in = static_cast<uInt>(data.size() - from);
    out.clear();
    char piece[64 * 1024];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(piece);
        z.avail_out = sizeof piece;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(piece, sizeof piece - z.avail_out);
        if (out.size() > limit) {
            inflateEnd(&z);
            error = "the record grows past " + std::to_string(limit) + " bytes";
            return false;
        }
        if (status == Z_BUF_ERROR && z.avail_in == 0) {
            break; // cut short
        }
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END) {
        error = status == Z_DATA_ERROR || status == Z_NEED_DICT ? "the kept record is not zlib data"
                                                                 : "the kept record is cut short";
        return false;
    }
    if (z.avail_in != 0) {
        error = "the kept record has bytes after its end";
        return false;
    }
    return true;
}

// Schema 1's form: a script line's frame was written as the frames since
// the line before it, as small numbers that repeat take far less room once
// deflated. Lines that do not start with a frame number (the header, the
// seed) stayed as they were. Only read now; false once the text would grow
// past `limit` bytes.
bool StepsAsFrames(const std::string& text, size_t limit, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    uint64_t last = 0;
    size_t at = 0;
    while (at < text.size() && out.size() <= limit) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        size_t digits = at;
        uint64_t frame = 0;
        while (digits < end && digits - at < 12 && text[digits] >= '0' && text[digits] <= '9') {
            frame = frame * 10 + static_cast<uint64_t>(text[digits] - '0');
            ++digits;
        }
        if (digits > at && digits < end && text[digits] == ' ') {
            last += frame;
            out += std::to_string(last);
            out.append(text, digits, end - digits);
        } else {
            out.append(text, at, end - at);
        }
        at = end;
    }
    return out.size() <= limit;
}

// Numbers in the column form: unsigned LEB128 (seven bits a byte, low
// first); signed ones zigzagged first (0, -1, 1, -2 ... as 0, 1, 2, 3 ...);
// the state digests as their eight bytes, low first.
class Writer {
public:
    void Number(uint64_t v)
    {
        while (v >= 0x80) {
            bytes_.push_back(static_cast<char>(v | 0x80));
            v >>= 7;
        }
        bytes_.push_back(static_cast<char>(v));
    }
    void Signed(int64_t v) { Number((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
    void Byte(uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
    void Digest(uint64_t v)
    {
        for (int i = 0; i < 8; ++i, v >>= 8) {
            Byte(static_cast<uint8_t>(v));
        }
    }
    void Text(const std::string& v)
    {
        Number(v.size());
        bytes_ += v;
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Reads what Writer wrote; any read past the end or out of range leaves it
// failed, and every later read gives 0.
class Reader {
public:
    explicit Reader(const std::string& bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}
    uint64_t Number(uint64_t max)
    {
        uint64_t v = 0;
        for (int shift = 0; ok_ && shift < 64; shift += 7) {
            if (at_ == end_) {
                break;
            }
            const uint8_t b = static_cast<uint8_t>(*at_++);
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if ((b & 0x80) == 0) {
                return Check(v <= max && (shift == 0 || b != 0), v); // one way to write each number
            }
        }
        return Check(false, 0);
    }
    int64_t Signed(int64_t limit)
    {
        const uint64_t z = Number(static_cast<uint64_t>(limit) * 2 + 1);
        return static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1);
    }
    uint8_t Byte(uint8_t max)
    {
        if (!ok_ || at_ == end_) {
            return static_cast<uint8_t>(Check(false, 0));
        }
        const uint8_t v = static_cast<uint8_t>(*at_++);
        return static_cast<uint8_t>(Check(v <= max, v));
    }
    uint64_t Digest()
    {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            v |= static_cast<uint64_t>(Byte(255)) << (8 * i);
        }
        return v;
    }
    std::string Text(size_t max)
    {
        const size_t size = static_cast<size_t>(Number(std::min<uint64_t>(max, Left())));
        std::string v = ok_ ? std::string(at_, size) : "";
        at_ += ok_ ? size : 0;
        return v;
    }
    size_t Left() const { return ok_ ? static_cast<size_t>(end_ - at_) : 0; }
    bool Ok() const { return ok_; }
    bool Fail() { return ok_ = false; }

private:
    uint64_t Check(bool good, uint64_t v)
    {
        ok_ = ok_ && good;
        return ok_ ? v : 0;
    }
    const char* at_;
    const char* end_;
    bool ok_ = true;
};

// The longest game version and name a column-form record may hold, in bytes.
constexpr size_t kMaxWord = 64;
// The bytes of a checkpoint's header line, at most, and of a script line
// ("0 key 0"), at least.
constexpr size_t kCheckpointLine = 42;
constexpr size_t kShortestLine = 8;
// The largest pointer step a column-form record holds: from one far bound
// to the other and more.
constexpr int64_t kMaxPointerStep = int64_t{1} << 32;

// The record's fields, then its script as streams: every line's frame step,
// every line's kind, the pointer's X steps, its Y steps, the number of keys
// of each key line, every key's code, and whether each key is extended.
std::vector<std::string> ColumnBody(const ReplayRecord& r)
{
    Writer out;
    out.Number(r.formatVersion);
    out.Text(r.gameVersion);
    // The date as its six numbers: "2026-12-25T22:58:04Z".
    for (size_t at : {0, 5, 8, 11, 14, 17}) {
        out.Number(static_cast<uint64_t>(std::stoul(r.date.substr(at, at == 0 ? 4 : 2))));
    }
    out.Text(r.player);
    out.Number(r.result.score);
    out.Number(r.result.level);
    out.Number(r.result.frames);
    out.Number(static_cast<uint64_t>(r.result.exitCode));
    out.Digest(r.result.lastState);
    out.Number(r.digestEvery);
    for (const ReplayCheckpoint& c : r.checkpoints) {
        out.Digest(c.state); // at every digestEvery-th frame
    }
    out.Number(*r.script.seed);
    out.Number(r.script.lines.size());
    Writer steps, kinds, xs, ys, counts, codes, extended;
    uint32_t frame = 0;
    int64_t x = 0, y = 0;
    for (const ScriptLine& line : r.script.lines) {
        steps.Number(line.frame - frame);
        frame = line.frame;
        const InputCommand& c = line.command;
        switch (c.kind) {
        case InputCommand::Kind::Mouse:
            kinds.Byte(c.y ? kMouseXY : kMouseX);
            xs.Signed(c.x - x);
            x = c.x;
            if (c.y) {
                ys.Signed(*c.y - y);
                y = *c.y;
            }
            break;
        case InputCommand::Kind::Buttons:
            kinds.Byte(static_cast<uint8_t>(kButtons + (c.buttons & 7)));
            break;
        case InputCommand::Kind::Keys:
            kinds.Byte(kKeys);
            counts.Number(c.keys.size());
            for (const KeyStroke& k : c.keys) {
                codes.Byte(k.code);
                extended.Byte(k.extended ? 1 : 0);
            }
            break;
        }
    }
    return {out.Bytes(),    steps.Bytes(), kinds.Bytes(), xs.Bytes(),
            ys.Bytes(),     counts.Bytes(), codes.Bytes(), extended.Bytes()};
}

// The record's text from a column-form body, at most `limit` bytes.
bool TextFromColumns(const std::string& body, size_t limit, std::string& text, std::string& error)
{
    Reader in(body);
    ReplayRecord r;
    r.formatVersion = static_cast<uint32_t>(in.Number(UINT32_MAX));
    r.gameVersion = in.Text(kMaxWord);
    unsigned date[6];
    for (size_t i = 0; i < 6; ++i) {
        date[i] = static_cast<unsigned>(in.Number(i == 0 ? 9999 : 99));
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02uT%02u:%02u:%02uZ", date[0], date[1], date[2], date[3], date[4],
                  date[5]);
    r.date = stamp;
    r.player = in.Text(kMaxWord);
    r.result.score = static_cast<uint32_t>(in.Number(UINT32_MAX));
    r.result.level = static_cast<uint32_t>(in.Number(UINT32_MAX));
    r.result.frames = static_cast<uint32_t>(in.Number(UINT32_MAX));
    r.result.exitCode = static_cast<int>(in.Number(255));
    r.result.lastState = in.Digest();
    r.digestEvery = static_cast<uint32_t>(in.Number(UINT32_MAX));
    const uint64_t checkpoints = r.digestEvery == 0 ? 0 : r.result.frames / r.digestEvery;
    if (!in.Ok() || r.digestEvery == 0 || checkpoints > in.Left() / 8 || checkpoints > limit / kCheckpointLine) {
        error = "the kept record's header is damaged";
        return false;
    }
    for (uint64_t i = 1; i <= checkpoints; ++i) {
        r.checkpoints.push_back({static_cast<uint32_t>(i * r.digestEvery), in.Digest()});
    }
    r.script.seed = static_cast<uint32_t>(in.Number(UINT32_MAX));
    // Every line takes at least its step and its kind, and gives a line of
    // text of at least kShortestLine bytes.
    const size_t lines = static_cast<size_t>(in.Number(std::min(in.Left() / 2, limit / kShortestLine)));
    if (!in.Ok()) {
        error = "the kept record's header is damaged";
        return false;
    }
    r.script.lines.resize(lines);
    uint64_t frame = 0;
    for (ScriptLine& line : r.script.lines) {
        frame += in.Number(UINT32_MAX);
        if (frame > UINT32_MAX) {
            in.Fail();
        }
        line.frame = static_cast<uint32_t>(frame);
    }
    for (ScriptLine& line : r.script.lines) {
        const uint8_t kind = in.Byte(kKindCount - 1);
        InputCommand& c = line.command;
        c.kind = kind == kKeys ? InputCommand::Kind::Keys
                 : kind >= kButtons ? InputCommand::Kind::Buttons
                                    : InputCommand::Kind::Mouse;
        c.buttons = kind >= kButtons && kind < kKeys ? kind - kButtons : 0;
        c.y = kind == kMouseXY ? std::optional<int>(0) : std::nullopt;
    }
    // The pointer's X, then its Y, each a step from the one before.
    for (bool second : {false, true}) {
        int64_t at = 0;
        for (ScriptLine& line : r.script.lines) {
            InputCommand& c = line.command;
            if (c.kind != InputCommand::Kind::Mouse || (second && !c.y)) {
                continue;
            }
            at += in.Signed(kMaxPointerStep);
            if (at < INT32_MIN || at > INT32_MAX) {
                in.Fail();
            }
            (second ? *c.y : c.x) = static_cast<int>(at);
        }
    }
    // Every key takes at least its code and its flag.
    size_t keys = 0;
    for (ScriptLine& line : r.script.lines) {
        if (line.command.kind == InputCommand::Kind::Keys) {
            const size_t count = static_cast<size_t>(in.Number(in.Left() / 2));
            keys += count;
            if (count == 0 || keys > in.Left() / 2) {
                in.Fail();
                break;
            }
            line.command.keys.resize(count);
        }
    }
    for (bool flags : {false, true}) {
        for (ScriptLine& line : r.script.lines) {
            for (KeyStroke& k : line.command.keys) {
                if (flags) {
                    k.extended = in.Byte(1) != 0;
                } else {
                    k.code = in.Byte(255);
                }
            }
        }
    }
    if (!in.Ok() || in.Left() != 0) {
        error = in.Ok() ? "the kept record has bytes after its end" : "the kept record's script is damaged";
        return false;
    }
    // The text a line at a time, so that no body makes more than `limit`.
    std::vector<ScriptLine> script = std::move(r.script.lines);
    r.script.lines.clear();
    text = FormatReplayRecord(r);
    for (size_t i = 0; i <= script.size(); ++i) {
        if (text.size() > limit) {
            error = "the record grows past " + std::to_string(limit) + " bytes";
            return false;
        }
        if (i < script.size()) {
            text += FormatScriptLine(script[i].frame, script[i].command);
            text += '\n';
        }
    }
    return true;
}

} // namespace

std::string PackRecord(const std::string& text)
{
    ReplayRecord record;
    std::string error, back;
    if (ParseReplayRecord(text, record, error) && record.gameVersion.size() <= kMaxWord &&
        record.player.size() <= kMaxWord) {
        std::string columns = static_cast<char>(kColumnTag) + Deflate(ColumnBody(record));
        // Kept only when it gives the text back byte for byte.
        if (UnpackRecord(columns, back, error) && back == text) {
            return columns;
        }
    }
    return static_cast<char>(kPlainTag) + Deflate({text});
}

bool IsColumnPacked(const std::string& data)
{
    return !data.empty() && static_cast<unsigned char>(data[0]) == kColumnTag;
}

bool UnpackRecord(const std::string& data, std::string& text, std::string& error, size_t limit)
{
    std::string inflated;
    if (IsColumnPacked(data)) {
        return Inflate(data, 1, limit, inflated, error) && TextFromColumns(inflated, limit, text, error);
    }
    if (!data.empty() && static_cast<unsigned char>(data[0]) == kPlainTag) {
        if (!Inflate(data, 1, limit, inflated, error)) {
            return false;
        }
        text = std::move(inflated);
        return true;
    }
    if (!Inflate(data, 0, limit, inflated, error)) {
        return false;
    }
    if (!StepsAsFrames(inflated, limit, text)) {
        error = "the record grows past " + std::to_string(limit) + " bytes";
        return false;
    }
    return true;
}
