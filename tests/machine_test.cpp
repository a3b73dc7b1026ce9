// The model PC: DAC ports, the retrace signal, keyboard, mouse and text screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "render/surfaces.h"
#include "test_support.h"

namespace {

using pc::VgaTiming;

// Ten bytes make three whole entries and one value more. The tenth must already be visible as the
// red of entry 1, so each component is stored as it is written and does not wait for its triple to
// be complete.
TEST(Dac, WriteIndexAdvancesAfterEveryThirdValue)
{
    BootForTest();
    pc::OutPort(pc::kDacWriteIndexPort, 254);
    const uint8_t values[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (uint8_t v : values) {
        pc::OutPort(pc::kDacDataPort, v);
    }
    // 254 and 255 take two triples, then the index wraps to entry 0.
    EXPECT_EQ(pc::machine.dac[254], (std::array<uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(pc::machine.dac[255], (std::array<uint8_t, 3>{4, 5, 6}));
    EXPECT_EQ(pc::machine.dac[0], (std::array<uint8_t, 3>{7, 8, 9}));
    EXPECT_EQ(pc::machine.dac[1][0], 10);

    // A new index write starts a fresh triple.
    pc::OutPort(pc::kDacWriteIndexPort, 7);
    // The ten writes above left the DAC one component into an entry, and the index write ends
    // that. SetPaletteEntry then selects entry 9 by itself, so the 7 just selected receives
    // nothing and keeps the zeros it had after the boot.
    SetPaletteEntry(9, 11, 12, 13);
    EXPECT_EQ(pc::machine.dac[9], (std::array<uint8_t, 3>{11, 12, 13}));
    EXPECT_EQ(pc::machine.dac[7], (std::array<uint8_t, 3>{0, 0, 0}));
}

// Each case runs twice from a fresh boot, first as single port writes and then as one OutPortBytes
// call. Colours, write index and component must agree, because the next write depends on all
// three.
TEST(Dac, PortStringsStepTheDacAsSingleWritesDo)
{
    std::vector<uint8_t> values(800);
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<uint8_t>(i * 37 + 5); // above 63 too: the DAC keeps six bits
    }
    // The counts aim at the edges: {254, 0, 9} fills 254, 255 and 0; {255, 2, 10} starts at the
    // blue of 255 and ends after the blue of 2; 768 is the whole palette once, back to index 0;
    // {3, 1, 799} goes round more than once, so late values overwrite early ones.
    const struct {
        uint8_t index;
        int before; // single writes first, so that the string starts inside an entry
        uint16_t count;
    } cases[] = {{0, 0, 0}, {10, 0, 3}, {10, 1, 3}, {10, 2, 4}, {254, 0, 9}, {255, 2, 10}, {0, 0, 768}, {3, 1, 799}};
    // On the index port each byte of the string selects another entry, so the last one decides
    // where the DAC stands and no colour changes.
    for (uint16_t port : {pc::kDacDataPort, pc::kDacWriteIndexPort}) {
        for (const auto& c : cases) {
            SCOPED_TRACE("port " + std::to_string(port) + ", index " + std::to_string(c.index) + ", " +
                         std::to_string(c.before) + " before, count " + std::to_string(c.count));
            BootForTest();
            pc::OutPort(pc::kDacWriteIndexPort, c.index);
            for (int i = 0; i < c.before; ++i) {
                pc::OutPort(pc::kDacDataPort, 60);
            }
            for (uint16_t i = 0; i < c.count; ++i) {
                // The 1 matches the start offset handed to OutPortBytes below; a string that
                // ignored its offset would send values shifted by one. The longest case uses 1 +
                // 799 = 800 bytes, the whole vector.
                pc::OutPort(port, values[1 + i]);
            }
            // The model PC is one global object, so the first result has to be copied before the
            // second boot starts it over.
            const pc::Machine single = pc::machine;

            BootForTest();
            pc::OutPort(pc::kDacWriteIndexPort, c.index);
            for (int i = 0; i < c.before; ++i) {
                pc::OutPort(pc::kDacDataPort, 60);
            }
            pc::OutPortBytes(port, pc::FarBytes{values.data()}, 1, c.count);
            EXPECT_EQ(pc::machine.dac, single.dac);
            EXPECT_EQ(pc::machine.dacWriteIndex, single.dacWriteIndex);
            EXPECT_EQ(pc::machine.dacComponent, single.dacComponent);
        }
    }
}

TEST(Dac, EntryRecordsWriteWhatTheirPortWritesWould)
{
    // Entry, red, green, blue; colours above 63 keep six bits; 255 steps
    // the index round to 0; a later record of an entry wins.
    const std::vector<uint8_t> records = {248, 0, 0, 0, 255, 63, 70, 200, 3, 1, 2, 3, 248, 63, 10, 0};
    // With count 0 no index is written, so the half-begun entry 9 must stay half-begun. Count 2
    // ends on entry 255 and leaves the index at 0, and count 4 writes entry 248 a second time.
    for (uint16_t count : {uint16_t{0}, uint16_t{1}, uint16_t{2}, uint16_t{4}}) {
        SCOPED_TRACE(count);
        BootForTest();
        pc::OutPort(pc::kDacWriteIndexPort, 9);
        pc::OutPort(pc::kDacDataPort, 33); // an entry begun: the index writes start afresh
        for (uint16_t i = 0; i < count; ++i) {
            pc::OutPort(pc::kDacWriteIndexPort, records[4 * i]);
            for (int c = 1; c <= 3; ++c) {
                pc::OutPort(pc::kDacDataPort, records[4 * i + c]);
            }
        }
        const pc::Machine single = pc::machine;

        BootForTest();
        pc::OutPort(pc::kDacWriteIndexPort, 9);
        pc::OutPort(pc::kDacDataPort, 33);
        pc::OutDacEntries(pc::FarBytes{records.data()}, 0, count);
        EXPECT_EQ(pc::machine.dac, single.dac);
        EXPECT_EQ(pc::machine.dacWriteIndex, single.dacWriteIndex);
        EXPECT_EQ(pc::machine.dacComponent, single.dacComponent);
    }
}

// The first time that counts as past the retrace of `frame`. A dot's time in nanoseconds is
// rounded, so the result is stepped up until converting it back gives the end dot or a later one.
int64_t RetraceEnd(int64_t frame)
{
    int64_t ns = VgaTiming::DotsToNs(frame * VgaTiming::kDotsPerFrame + VgaTiming::kRetraceEndDot);
    while (VgaTiming::NsToDots(ns) < frame * VgaTiming::kDotsPerFrame + VgaTiming::kRetraceEndDot) {
        ++ns;
    }
    return ns;
}

TEST(Retrace, WaitRetraceReturnsAtTheEndOfARetrace)
{
    TestHost& host = BootForTest();
    struct Case {
        const char* when;
        int64_t start;
        int64_t expectedEnd;
    };
    const int64_t duringRetrace = VgaTiming::DotsToNs(3 * VgaTiming::kDotsPerFrame + VgaTiming::kRetraceStartDot + 10);
    const Case cases[] = {
        {"at power-on, between retraces", 0, RetraceEnd(0)},
        {"just after a retrace ended", RetraceEnd(1), RetraceEnd(2)},
        {"during a retrace: the end of that same one", duringRetrace, RetraceEnd(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        host.now = c.start;
        WaitRetrace();
        EXPECT_EQ(host.now, c.expectedEnd);
        // Together the two checks pin the return to the nanosecond: the signal is off now and was
        // still on one nanosecond earlier.
        EXPECT_FALSE(pc::machine.InRetrace(host.now));
        EXPECT_TRUE(pc::machine.InRetrace(host.now - 1));
    }
}

// The first wait starts at time 0 and ends in frame 0, after 414 of its 449 lines; the other 99
// take one full frame each. The bound on host.waits keeps it to two waits a call on average, so
// polling the clock in small steps would fail.
TEST(Retrace, FramesLastAFixedPeriodWithoutSpinning)
{
    TestHost& host = BootForTest();
    for (int i = 0; i < 100; ++i) {
        WaitRetrace();
    }
    // 100 frames of 800 x 449 dots at 25.175 MHz, and a handful of waits each.
    EXPECT_NEAR(static_cast<double>(host.now), 99 * 14268123.0 + 14268123.0 * 414 / 449, 100.0);
    EXPECT_LE(host.waits, 200);
}

TEST(Keyboard, ExtendedKeysGiveZeroThenTheScanCode)
{
    BootForTest();
    pc::machine.TypeExtended(0x48);
    pc::machine.TypeCode('a');
    ASSERT_TRUE(pc::KeyWaiting());
    EXPECT_EQ(pc::GetKeyChar(), 0);
    EXPECT_TRUE(pc::KeyWaiting());
    EXPECT_EQ(pc::GetKeyChar(), 0x48);
    EXPECT_EQ(pc::GetKeyChar(), 'a');
    EXPECT_FALSE(pc::KeyWaiting());
}

// If half of the extended key were stored, its leading 0 would take the last place, 'y' would be
// dropped and the last character read would be 0.
TEST(Keyboard, AFullBufferDropsNewKeysWhole)
{
    BootForTest();
    for (size_t i = 0; i < pc::Machine::kKeyBufferSize - 1; ++i) {
        pc::machine.TypeCode('x');
    }
    pc::machine.TypeExtended(0x50); // needs two places, one is left
    pc::machine.TypeCode('y');
    size_t count = 0;
    uint8_t last = 0;
    while (pc::KeyWaiting()) {
        last = pc::GetKeyChar();
        ++count;
    }
    EXPECT_EQ(count, pc::Machine::kKeyBufferSize);
    EXPECT_EQ(last, 'y');
}

TEST(Mouse, PositionIsClampedToTheScreen)
{
    BootForTest();
    struct Case {
        int x, y;
        uint16_t ex, ey;
    };
    const Case cases[] = {{-5, -1, 0, 0}, {400, 250, 319, 199}, {160, 100, 160, 100}};
    for (const Case& c : cases) {
        pc::machine.SetPointer(c.x, c.y);
        pc::MouseReading r = pc::MouseGetState();
        EXPECT_EQ(r.x, c.ex);
        EXPECT_EQ(r.y, c.ey);
    }
    // Setting the position from the program is clamped as the pointer is. A relative move is
    // clamped after adding: 10 - 20 gives 0, while 10 + 5 stays 15.
    pc::MouseSetPosition(1000, 1000);
    EXPECT_EQ(pc::MouseGetState().x, 319);
    pc::machine.SetPointer(10, 10);
    pc::machine.MovePointer(-20, 5);
    EXPECT_EQ(pc::MouseGetState().x, 0);
    EXPECT_EQ(pc::MouseGetState().y, 15);
}

TEST(TextScreen, LinesScrollAtTheBottom)
{
    BootForTest();
    pc::EnterTextMode();
    for (int i = 0; i < 30; ++i) {
        uint8_t text[2] = {static_cast<uint8_t>('A' + i % 26), static_cast<uint8_t>('0' + i % 10)};
        pc::WriteTextLine(text, 2);
    }
    // Lines 6..29 remain in rows 0..23; the cursor waits on the last row.
    EXPECT_EQ(pc::machine.textScreen[0].character, 'A' + 6);
    EXPECT_EQ(pc::machine.textScreen[23 * pc::kTextColumns].character, 'A' + 29 % 26);
    EXPECT_EQ(pc::machine.textScreen[24 * pc::kTextColumns].character, ' ');
    EXPECT_EQ(pc::machine.cursorRow, 24);
    EXPECT_EQ(pc::machine.cursorColumn, 0);
}

TEST(Surfaces, PokeNeverWritesPastTheSurface)
{
    BootForTest();
    // A surface takes offsets 0 to 63999, that is 320 x 200 pixels. The buffer is larger, so a
    // write past the end would change a guard byte that the test can read.
    std::vector<uint8_t> guarded(65536, 0xAA);
    pc::Surface s{guarded.data()};
    pc::PokeSurface(s, 63999, 1);
    pc::PokeSurface(s, 64000, 2);
    pc::PokeSurface(s, 65535, 3);
    EXPECT_EQ(guarded[63999], 1);
    EXPECT_EQ(guarded[64000], 0xAA);
    EXPECT_EQ(guarded[65535], 0xAA);
}

} // namespace
