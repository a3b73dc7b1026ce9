// Replay records: the text round trip, the strict reader, the digest of a
// game's input, the packing in the store, and the corpus: a record made of each
// demo's run, replayed as a script, gives the result it names.
#include <gtest/gtest.h>

#include <filesystem>

#include <zlib.h>

#include "hosts/common/output/digest.h"
#include "hosts/common/record/hall.h"
#include "hosts/common/record/record_packing.h"
#include "hosts/common/record/replay_record.h"
#include "test_support.h"

namespace {

// The record of a run, from the script it read and the digests it gave.
ReplayRecord RecordOfRun(const Script& script, const Digests& digests, uint32_t every = 500)
{
    // The checks in this helper are EXPECT and not ASSERT, because a fatal gtest assertion can
    // only be used in a function that returns void. After a failure the record comes back as far
    // as it was filled. Name, version and date are fixed, as the comparisons below look at the
    // results and the input.
    ReplayResult result;
    std::vector<ReplayCheckpoint> checkpoints;
    std::string error;
    EXPECT_TRUE(ResultFromDigests(digests, every, result, checkpoints, error)) << error;
    ReplayRecord record;
    EXPECT_TRUE(BuildReplayRecord(script, "Anna", "1.0.0", "2026-12-25T22:58:04Z", result, every, checkpoints,
                                  record, error))
        << error;
    return record;
}

// Parses a digests file, whether pinned beside a demo or just written by a run. A failure is noted
// with the path and the test goes on with what was parsed.
Digests ReadDigests(const std::string& path)
{
    Digests digests;
    std::string error;
    EXPECT_TRUE(ParseDigests(ReadFile(path), digests, error)) << path << ": " << error;
    return digests;
}

// A record in exactly the spelling the formatter writes; the round trip and the packing tests
// depend on that. Its parts agree with each other: 1200 frames with a digest every 500 need
// checkpoints at 500 and 1000, and the last input is at frame 1199.
const char* const kSmall = "# brodenhaim-replay 1\n"
                           "# game-version 1.0.0\n"
                           "# date 2026-12-25T22:58:04Z\n"
                           "# player Anna Kovács\n"
                           "# result score 120 level 3 frames 1200 exit 0 state 0123456789abcdef\n"
                           "# digest-every 500\n"
                           "# checkpoint 500 00000000000000aa\n"
                           "# checkpoint 1000 00000000000000bb\n"
                           "seed 7\n"
                           "0 key space\n"
                           "10 mouse 100\n"
                           "20 buttons 1\n"
                           "1199 key esc f1\n";

TEST(ReplayRecord, TextRoundTripsExactly)
{
    ReplayRecord record;
    std::string error;
    ASSERT_TRUE(ParseReplayRecord(kSmall, record, error)) << error;
    EXPECT_EQ(record.player, "Anna Kovács");
    EXPECT_EQ(record.result.score, 120u);
    EXPECT_EQ(record.result.lastState, 0x0123456789abcdefull);
    ASSERT_EQ(record.checkpoints.size(), 2u);
    EXPECT_EQ(record.checkpoints[1].state, 0xbbu);
    EXPECT_EQ(record.script.seed, 7u);
    // The seed is kept apart from the four input lines.
    EXPECT_EQ(record.script.lines.size(), 4u);
    EXPECT_TRUE(record.Finished());
    // Nothing may be lost or respelled on the way, including the order of the header fields and
    // the leading zeros of the states.
    EXPECT_EQ(FormatReplayRecord(record), kSmall);

}

TEST(ReplayRecord, BadRecordsAreRefusedWithAReason)
{
    const std::string good = kSmall;
    // Makes a text that differs from the good one in one place, the first match. The part to
    // replace must occur in kSmall, as std::string::replace throws when find returns npos.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // A case breaks one rule, so the reason shows which check refused it. "Seventeen letters" has
    // 17 characters, one over the limit. 1700 frames need checkpoints at 500, 1000 and 1500 but
    // two are given. 30 February has the right form but is no date. The mouse line is number 11
    // because the script's lines are counted from the top of the record, after eight header lines
    // and the seed. Moving the last key to frame 5 puts it behind frame 20.
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {"seed 7\n0 key space\n", "not a replay record"},
        {with("replay 1", "replay 2"), "record format 2 is not known"},
        {with("# game-version 1.0.0\n", ""), "no game-version line"},
        {with("# player Anna Kovács\n", "# player Anna\n# player Bob\n"), "player is given twice"},
        {with("Anna Kovács", ""), "the name is empty"},
        {with("Anna Kovács", "Seventeen letters"), "longer than 16 characters"},
        {with("Anna Kovács", "Anna\x1b[2J"), "not printable"},
        {with("Anna Kovács", "Anna\u202eevil"), "not printable"},
        {with("Anna Kovács", "Anna\xc3"), "not UTF-8"},
        {with("Anna Kovács", " Anna"), "starts or ends with a space"},
        {with("2026-12-25T22:58:04Z", "2026-02-30T22:58:04Z"), "is not a UTC time"},
        {with("2026-12-25T22:58:04Z", "yesterday"), "is not a UTC time"},
        {with("score 120", "score 70000"), "result must be given once"},
        {with("state 0123456789abcdef", "state 0123456789ABCDEF"), "result must be given once"},
        {with("frames 1200", "frames 1700"), "2 checkpoints where 1700 frames need 3"},
        {with("# checkpoint 1000", "# checkpoint 1001"), "is at frame 1001"},
        {with("# digest-every 500", "# digest-every 0"), "digest-every must be given once"},
        {with("# date", "# colour blue\n# date"), "unknown header field 'colour'"},
        {with("# date", "#date"), "'# FIELD VALUE'"},
        {with("seed 7\n", ""), "no seed line"},
        {with("10 mouse 100", "10 mouse"), "the record's script: line 11"},
        {with("1199 key", "5 key"), "comes after frame"},
    };
    for (const auto& c : cases) {
        ReplayRecord record;
        std::string error;
        EXPECT_FALSE(ParseReplayRecord(c.text, record, error)) << c.reason;
        // A part of the message is enough, so its wording around the reason may change.
        EXPECT_NE(error.find(c.reason), std::string::npos) << "expected '" << c.reason << "', got: " << error;
    }
    ReplayRecord record;
    std::string error;
    // One byte over the limit. The text is no record either, so getting the size as the reason
    // shows that the length is checked before the contents.
    EXPECT_FALSE(ParseReplayRecord(std::string(kMaxRecordBytes + 1, '#'), record, error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
}

TEST(ReplayRecord, NormalisedDigestIgnoresCommentsSpacingAndHeader)
{
    Script a, b, c;
    std::string error;
    ASSERT_TRUE(ParseScript("seed 7\n0 key space\n10 mouse 100\n", a, error));
    // The same input as the first script, written differently: a note, a blank line, extra spaces,
    // the space key by its code 32, and frame 10 as 010.
    ASSERT_TRUE(ParseScript("# a note\nseed   7\n\n0  key  32 # the title\n010 mouse 100\n", b, error));
    // One mouse step apart from the first script, which must be enough to change the digest.
    ASSERT_TRUE(ParseScript("seed 7\n0 key space\n10 mouse 101\n", c, error));
    EXPECT_EQ(NormalisedScriptDigest(a), NormalisedScriptDigest(b));
    EXPECT_NE(NormalisedScriptDigest(a), NormalisedScriptDigest(c));
    EXPECT_EQ(NormalisedScriptDigest(a).size(), 64u);
}

// Whatever text is packed comes back byte for byte: a record in columns,
// anything else (a text the column form would not give back exactly) as it
// is.
TEST(ReplayRecord, PackingGivesEveryTextBackExactly)
{
    std::string crlf = kSmall;
    // Inserting the carriage return moves the newline to at + 1, so the search goes on from at +
    // 2. Starting any earlier would find the same newline again and never end.
    for (size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) {
        crlf.insert(at, "\r");
    }
    std::string spaced = kSmall;
    // The line means the same as before, but columns keep its meaning and not its spelling. It
    // would come back without the extra space, the zero and the comment.
    spaced.replace(spaced.find("10 mouse 100"), 12, "10  mouse 0100 # a comment");
    // The second text has three lines on one frame, beyond the 1200 frames of its header, and
    // still fits the column form. The last one is given with its length because it starts with a
    // zero byte, where a plain C string would end.
    const struct {
        std::string text;
        bool columns;
    } cases[] = {
        {kSmall, true},
        {std::string(kSmall) + "1300 mouse -1000000 1000000\n1300 mouse 5\n1300 key 0:255 0 126 f12\n", true},
        {crlf, false},
        {spaced, false},
        {"seed 7\n0 key space\n", false},
        {"5 key a\n3 key b\n007 mouse 1\n", false},
        {"", false},
        {std::string("\0\xff\x78\xda", 4), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string packed = PackRecord(c.text);
        // Checks the form chosen, since the round trip below would also pass if every text were
        // stored as it is.
        EXPECT_EQ(IsColumnPacked(packed), c.columns);
        std::string back, error;
        ASSERT_TRUE(UnpackRecord(packed, back, error)) << error;
        EXPECT_EQ(back, c.text);
    }
}

// Unpacking is bounded and a damaged blob is one line, never a crash: cut
// short, followed by more, not zlib, too large, or any one bit of it
// changed.
TEST(ReplayRecord, UnpackingIsBoundedAndRefusesDamage)
{
    // 131072 equal bytes, which pack very small but unpack past the limit of 100000 used below.
    const std::string big(1 << 17, 'x');
    std::string text, error;
    std::string manyKeys = kSmall;
    // A line is 45 bytes, so the lines come to 135000 bytes and pass the same limit by way of the
    // column form.
    for (int i = 0; i < 3000; ++i) {
        manyKeys += "1200 key 0:1 0:2 0:3 0:4 0:5 0:6 0:7 0:8 0:9\n";
    }
    // Schema 1's form, a bare zlib stream of the text with frames as steps:
    // "1 key 0" a line, 100 000 bytes that would be 146 000 of text.
    std::string steps;
    // The steps add up, so line n unpacks with frame n. They are exactly 100000 bytes before that,
    // which is not past the limit: the refusal below must come from measuring the text with its
    // longer frame numbers, not the inflated steps.
    for (int i = 0; i < 12500; ++i) {
        steps += "1 key 0\n";
    }
    uLongf size = compressBound(static_cast<uLong>(steps.size()));
    std::string schema1(size, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(schema1.data()), &size,
                        reinterpret_cast<const Bytef*>(steps.data()), static_cast<uLong>(steps.size()), 9),
              Z_OK);
    // compress2 has put the real length into size. The unused rest of the buffer must go, or it
    // would count as bytes after the end of the stream.
    schema1.resize(size);
    ASSERT_TRUE(UnpackRecord(schema1, text, error)) << error;
    // The last 13 characters show that 12500 steps of one frame were summed to frame 12500.
    EXPECT_EQ(text.substr(text.size() - 13), "\n12500 key 0\n");
    EXPECT_GT(text.size(), 100000u);
    // One blob for each stored form, as the three must all obey the limit and notice missing or
    // extra bytes.
    for (const std::string& packed : {PackRecord(big), PackRecord(manyKeys), schema1}) {
        SCOPED_TRACE(IsColumnPacked(packed) ? "columns" : packed[0] == 'T' ? "plain" : "schema 1");
        EXPECT_FALSE(UnpackRecord(packed, text, error, 100000));
        EXPECT_NE(error.find("grows past 100000 bytes"), std::string::npos) << error;
        EXPECT_FALSE(UnpackRecord(packed.substr(0, packed.size() / 2), text, error));
        EXPECT_NE(error.find("cut short"), std::string::npos) << error;
        EXPECT_FALSE(UnpackRecord(packed + "tail", text, error));
        EXPECT_NE(error.find("after its end"), std::string::npos) << error;
    }
    // Makes sure that the loop above did cover the column form, and that the many keys were not
    // stored as plain text.
    EXPECT_TRUE(IsColumnPacked(PackRecord(manyKeys)));
    EXPECT_FALSE(UnpackRecord("not zlib at all", text, error));
    EXPECT_NE(error.find("not zlib"), std::string::npos) << error;
    // An empty blob and one of a single byte have no body to unpack and must be refused as well.
    EXPECT_FALSE(UnpackRecord("", text, error));
    EXPECT_FALSE(UnpackRecord("C", text, error));

    const std::string packed = PackRecord(kSmall);
    ASSERT_TRUE(IsColumnPacked(packed));
    // Goes through the blob bit by bit, the lowest bit of a byte first: i = 10 is bit 2 of byte 1,
    // flipped with the mask 4.
    for (size_t i = 0; i < packed.size() * 8; ++i) {
        std::string bad = packed;
        bad[i / 8] = static_cast<char>(bad[i / 8] ^ (1 << (i % 8)));
        // A bit that deflate does not read (the padding of its last byte)
        // may be changed; any other makes it refused.
        if (!UnpackRecord(bad, text, error)) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        } else {
            // What must not happen is a different text that is accepted without a word.
            EXPECT_EQ(text, kSmall) << "bit " << i;
        }
    }
}

// Each corpus demo's record, written out and played by the headless host as
// a script, gives the score, frames, exit code and last state it records,
// and passes every checkpoint.
TEST(ReplayRecord, CorpusRecordsReplayToTheirResults)
{
    const std::string dir = TempDir("record_corpus");
    for (const auto& entry : std::filesystem::directory_iterator(BRODENHAIM_SOURCE_DIR "/tests/demos")) {
        // The pinned digests lie in the same directory as the scripts and are not demos
        // themselves.
        if (entry.path().extension() != ".script") {
            continue;
        }
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        Script script;
        std::string error;
        ASSERT_TRUE(ReadScriptFile(entry.path().string(), script, error)) << error;
        std::string pinned = entry.path().string();
        // ".script" is 7 characters long, so this swaps the ending and keeps the path and name.
        pinned.replace(pinned.size() - 7, 7, ".digests");
        const ReplayRecord record = RecordOfRun(script, ReadDigests(pinned));

        ReplayRecord read;
        ASSERT_TRUE(ParseReplayRecord(FormatReplayRecord(record), read, error)) << error;
        // The file is written from the parsed record and not the built one, so a value lost in
        // formatting or parsing would show in the replay.
        WriteFile(dir + "/" + name + ".txt", FormatReplayRecord(read));
        const std::string packed = PackRecord(FormatReplayRecord(read));
        EXPECT_TRUE(IsColumnPacked(packed));
        std::string unpacked;
        ASSERT_TRUE(UnpackRecord(packed, unpacked, error)) << error;
        EXPECT_EQ(unpacked, FormatReplayRecord(read));
        // The record can be played as it stands: its header lines start with #, which the script
        // reader takes for comments.
        const RunResult run = RunGame({"--headless", "--script", dir + "/" + name + ".txt", "--digests",
                                       dir + "/" + name + ".digests"});
        const Digests replay = ReadDigests(dir + "/" + name + ".digests");
        // The digests of the replay are made into a record with the same interval of 500 as
        // before, so the checkpoints of the two line up by index.
        const ReplayRecord again = RecordOfRun(read.script, replay);
        // Compared with the exit code of the process itself, independently of what the digests
        // say.
        EXPECT_EQ(run.exitCode, read.result.exitCode) << run.err;
        EXPECT_EQ(again.result.score, read.result.score);
        EXPECT_EQ(again.result.level, read.result.level);
        EXPECT_EQ(again.result.frames, read.result.frames);
        EXPECT_EQ(again.result.lastState, read.result.lastState);
        // Stops here on a mismatch, as the loop below uses one index for both lists.
        ASSERT_EQ(again.checkpoints.size(), read.checkpoints.size());
        for (size_t i = 0; i < again.checkpoints.size(); ++i) {
            EXPECT_EQ(again.checkpoints[i].state, read.checkpoints[i].state) << "frame " << read.checkpoints[i].frame;
        }
        EXPECT_EQ(NormalisedScriptDigest(read.script), NormalisedScriptDigest(script));
    }
    std::filesystem::remove_all(dir);
}

} // namespace
