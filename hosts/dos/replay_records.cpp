/*
 * Converts a parsed script into packed records and joins them into the bytes of one replay file.
 * ReplayFromScript gives each script line one record and moves the keys into two side tables,
 * which the records refer to by number. ReplayFileBytes then writes the tables in the order in
 * which ReadReplay takes them back.
 */
#include "hosts/dos/replay_records.h"

namespace {

template <class T>
void Put(std::string& out, const T& value)
{
    // Copies the object's memory as it stands, so T must be a packed record and the host
    // little-endian, as the file is.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

bool ReplayFromScript(const Script& script, uint32_t seed, uint8_t flags, uint16_t pictureEvery,
                      ReplayRecords& records, std::string& error)
{
    records = ReplayRecords{};
    for (const ScriptLine& s : script.lines) {
        replay::Line line{};
        line.frame = s.frame;
        const InputCommand& c = s.command;
        switch (c.kind) {
        case InputCommand::Kind::Mouse:
            line.kind = replay::kMouse;
            line.x = c.x;
            line.hasY = c.y ? 1 : 0;
            line.y = c.y ? *c.y : 0;
            break;
        case InputCommand::Kind::Buttons:
            line.kind = replay::kButtons;
            line.value = c.buttons;
            break;
        case InputCommand::Kind::Keys:
            // A key line's count is one byte, hence at most 255 keys. The stroke table may be
            // filled exactly: with 4090 strokes kept, 6 more fit and 7 are refused.
            if (records.keyLines.size() >= replay::kMaxKeyLines || c.keys.size() >= 256 ||
                records.strokes.size() + c.keys.size() > replay::kMaxKeyStrokes) {
                error = "the script has more keys than BRODENT keeps";
                return false;
            }
            line.kind = replay::kKeys;
            line.value = static_cast<uint16_t>(records.keyLines.size());
            // Both sizes are read before this line's own entries are added, so they are the
            // indexes these will get. If the script's third line is its first key line, it gets
            // lineIndex 2 and firstStroke 0.
            records.keyLines.push_back(replay::KeyLine{static_cast<uint32_t>(records.lines.size()),
                                                       static_cast<uint16_t>(records.strokes.size()),
                                                       static_cast<uint8_t>(c.keys.size()), 0});
            for (const KeyStroke& k : c.keys) {
                records.strokes.push_back(replay::KeyStroke{static_cast<uint8_t>(k.extended ? 1 : 0), k.code});
            }
            break;
        }
        records.lines.push_back(line);
    }
    records.header = replay::Header{replay::kMagic,
                                    replay::kVersion,
                                    flags,
                                    pictureEvery,
                                    seed,
                                    static_cast<uint32_t>(records.lines.size()),
                                    static_cast<uint16_t>(records.keyLines.size()),
                                    static_cast<uint16_t>(records.strokes.size())};
    return true;
}

std::string ReplayFileBytes(const ReplayRecords& records)
{
    std::string out;
    Put(out, records.header);
    for (const auto& k : records.keyLines) {
        Put(out, k);
    }
    for (const auto& k : records.strokes) {
        Put(out, k);
    }
    for (const auto& l : records.lines) {
        Put(out, l);
    }
    return out;
}
