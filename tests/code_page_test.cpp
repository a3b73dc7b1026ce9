// The text screen's characters: the code page's glyphs for every code.
#include <gtest/gtest.h>

#include <iconv.h>

#include <set>
#include <string>

#include "hosts/common/output/code_page.h"

// The upper half is the code page as the C library converts it.
TEST(CodePage, UpperHalfIsTheLibrarysCodePage)
{
    iconv_t converter = iconv_open("UTF-8", "CP437");
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
    for (int code = 128; code < 256; ++code) {
        char in[1] = {static_cast<char>(code)};
        char out[8];
        char* inPtr = in;
        char* outPtr = out;
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        ASSERT_NE(iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1)) << code;
        EXPECT_EQ(PcCharacterUtf8(static_cast<uint8_t>(code)), std::string(out, outPtr)) << code;
    }
    iconv_close(converter);
}

// Codes below 32 and 127 show glyphs: nothing on the screen is a control
// character, and apart from the two blanks (0 and 32) no two codes look
// the same.
TEST(CodePage, EveryCodeShowsItsOwnCharacter)
{
    const struct {
        uint8_t code;
        const char* shown;
    } cases[] = {
        {0, " "}, {1, "\u263A"}, {3, "\u2665"}, {7, "\u2022"}, {10, "\u25D9"}, {13, "\u266A"},
        {27, "\u2190"}, {31, "\u25BC"}, {32, " "}, {65, "A"}, {126, "~"}, {127, "\u2302"},
        {128, "\u00C7"}, {176, "\u2591"}, {205, "\u2550"}, {219, "\u2588"}, {224, "\u03B1"}, {255, "\u00A0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PcCharacterUtf8(c.code), c.shown) << int(c.code);
    }
    std::set<char16_t> seen;
    for (int code = 0; code < 256; ++code) {
        const char16_t c = PcCodePoint(static_cast<uint8_t>(code));
        EXPECT_GE(c, 0x20) << code;
        EXPECT_FALSE(c >= 0x7F && c < 0xA0) << code;
        if (code != 0) {
            EXPECT_TRUE(seen.insert(c).second) << code;
        }
    }
}
