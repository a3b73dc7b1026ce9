// Key words of the script format: what each puts into the keyboard buffer,
// and the name a recording writes for any key reading back as that key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/common/input/script.h"
#include "platform/machine.h"
#include "test_support.h"

namespace {

// The codes waiting in the buffer, oldest first.
std::vector<uint8_t> Buffer()
{
    std::vector<uint8_t> codes;
    for (size_t i = 0; i < pc::machine.keys.count; ++i) {
        codes.push_back(pc::machine.keys.codes[(pc::machine.keys.head + i) % pc::Machine::kKeyBufferSize]);
    }
    return codes;
}

// Types a `key` command into a buffer already holding `held` codes ('x')
// and returns what was added after them.
std::vector<uint8_t> TypeInto(size_t held, const std::vector<std::string>& words)
{
    BootForTest();
    for (size_t i = 0; i < held; ++i) {
        pc::machine.TypeCode('x');
    }
    InputCommand command;
    std::string error;
    EXPECT_TRUE(ParseInputCommand(words, command, error)) << error;
    ApplyInputCommand(command, pc::machine);
    std::vector<uint8_t> codes = Buffer();
    return std::vector<uint8_t>(codes.begin() + static_cast<long>(held), codes.end());
}

TEST(ScriptKeys, AnExtendedKeyByScanCodeIsOneKeyOldWordsKeepTheirMeaning)
{
    constexpr size_t kAlmostFull = pc::Machine::kKeyBufferSize - 1;
    struct Case {
        std::vector<std::string> words;
        std::vector<uint8_t> intoEmpty;
        std::vector<uint8_t> intoAlmostFull; // one place left
    };
    const Case cases[] = {
        {{"key", "0:45"}, {0, 45}, {}},          // Alt+X: both codes or neither
        {{"key", "0:15"}, {0, 15}, {}},          // Shift+Tab
        {{"key", "0:0"}, {0, 0}, {}},
        {{"key", "0:255"}, {0, 255}, {}},
        {{"key", "0:072"}, {0, 72}, {}},         // leading zeros as in a code
        {{"key", "0:72"}, {0, 0x48}, {}},        // the same as "up"
        {{"key", "up"}, {0, 0x48}, {}},
        {{"key", "0", "45"}, {0, 45}, {0}},      // two codes, as before
        {{"key", "0:45", "a"}, {0, 45, 'a'}, {'a'}},
        {{"key", "0"}, {0}, {0}},
        {{"key", "5"}, {5}, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[1]);
        EXPECT_EQ(TypeInto(0, c.words), c.intoEmpty);
        EXPECT_EQ(TypeInto(kAlmostFull, c.words), c.intoAlmostFull);
    }
}

TEST(ScriptKeys, MalformedScanCodeWordsAreErrors)
{
    for (const char* word : {"0:", "0:256", "0:x", "0:-1", "0:+4", "0:4:5", "1:45", "0::4", "00:45"}) {
        InputCommand command;
        std::string error;
        EXPECT_FALSE(ParseInputCommand({"key", word}, command, error)) << word;
        EXPECT_NE(error.find(word), std::string::npos) << error;
    }
}

// Every key a recording can hold (each code plain and extended) is written
// as one word that reads back as that key alone.
TEST(ScriptKeys, EveryKeyStrokeNameReadsBackAsTheSameKey)
{
    for (bool extended : {false, true}) {
        for (int code = 0; code < 256; ++code) {
            const KeyStroke key{extended, static_cast<uint8_t>(code)};
            const std::string name = KeyStrokeName(key);
            SCOPED_TRACE(name);
            EXPECT_EQ(name.find(' '), std::string::npos);
            InputCommand command;
            std::string error;
            ASSERT_TRUE(ParseInputCommand({"key", name}, command, error)) << error;
            ASSERT_EQ(command.keys.size(), 1u);
            EXPECT_EQ(command.keys[0].extended, extended);
            EXPECT_EQ(command.keys[0].code, code);
        }
    }
}

} // namespace
