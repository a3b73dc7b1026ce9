// The command line and the window's preferences file, read in-process, and
// the few things only the real program shows (--version, who reads the
// preferences).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "hosts/common/exit_codes.h"
#include "hosts/common/command_line/options.h"
#include "hosts/window/preferences.h"
#include "test_support.h"

namespace {

// For argument lists that must parse. A failure is recorded with the parser's message, but the
// options are still returned, so the caller's own checks run as well.
Options Parsed(const std::vector<std::string>& args)
{
    Options options;
    std::string error;
    EXPECT_TRUE(ParseOptions(args, options, error)) << error;
    return options;
}

TEST(CommandLine, ValuesComeAsSeparateWordsOrAfterAnEqualsSign)
{
    const std::vector<std::vector<std::string>> spellings[] = {
        {{"--seed", "42", "--memory", "128000", "--script", "s.txt", "--scale", "3", "--aspect", "off",
          "--sensitivity", "2.5", "--frame-log", "f.jsonl", "--config", "c.conf"}},
        {{"--seed=42", "--memory=128000", "--script=s.txt", "--scale=3", "--aspect=off", "--sensitivity=2.5",
          "--frame-log=f.jsonl", "--config=c.conf"}},
    };
    for (const auto& args : spellings) {
        // Each spelling is a list holding one argument list, hence the [0]. Both must give the
        // same options.
        const Options o = Parsed(args[0]);
        EXPECT_EQ(o.seed, 42u);
        EXPECT_EQ(o.memory, 128000u);
        EXPECT_EQ(o.script, "s.txt");
        EXPECT_EQ(o.scale, 3);
        EXPECT_FALSE(o.aspect);
        EXPECT_DOUBLE_EQ(o.sensitivity, 2.5);
        EXPECT_EQ(o.frameLog, "f.jsonl");
        EXPECT_EQ(o.configFile, "c.conf");
        EXPECT_FALSE(o.headless);
    }
    EXPECT_EQ(Parsed({"--record=r.txt"}).record, "r.txt");
    // The options for files, control and frame limits are refused without --headless, so they are
    // tried together with it. A limit of 0 is a value like others and must come through as given.
    const Options h = Parsed({"--headless", "--control", "--state=s.jsonl", "--frames", "fr", "--text=t.txt",
                              "--max-frames=0"});
    EXPECT_TRUE(h.headless && h.control);
    EXPECT_EQ(h.stateFile, "s.jsonl");
    EXPECT_EQ(h.framesDir, "fr");
    EXPECT_EQ(h.textFile, "t.txt");
    EXPECT_EQ(h.maxFrames, 0u);
}

TEST(CommandLine, YesNoOptionsAloneOrWithAValueOverWhatWasThere)
{
    Options o; // as a preferences file could have left them
    o.fullscreen = true;
    o.capture = false;
    o.scale = 5;
    std::string error;
    // Five ways to write a yes-or-no option: with =no, alone, with the no- prefix, alone again,
    // and with =yes. Each must overrule the value already in `o`, in either direction, while
    // options that are not named keep theirs.
    ASSERT_TRUE(ParseOptions({"--fullscreen=no", "--capture", "--no-pause", "--integer", "--exit-at-end=yes"}, o,
                             error))
        << error;
    EXPECT_FALSE(o.fullscreen);
    EXPECT_TRUE(o.capture);
    EXPECT_FALSE(o.pauseUnfocused);
    EXPECT_TRUE(o.integerScale);
    EXPECT_TRUE(o.exitAtEnd);
    EXPECT_EQ(o.scale, 5); // not given: kept
    EXPECT_FALSE(Parsed({"--no-capture"}).capture);
    EXPECT_TRUE(Parsed({}).pauseUnfocused);
}

TEST(CommandLine, MisuseIsOneLineNamingTheOption)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Values are judged by their form as well as their size: 0x10 and 1e3 would be 16 and 1000,
    // both in range for --sensitivity, yet they are refused because they are not plain decimals.
    // Scale is tried just outside both ends, at 0 and 65. An option and its no- form count as one
    // option, so --no-capture with --capture is a repeat, and a message names the form that was
    // typed.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus' (see --help)"},
        {{"--bogus=1"}, "unknown option '--bogus=1'"},
        {{"stray"}, "unknown option 'stray'"},
        {{"--seed"}, "option --seed needs a value"},
        {{"--seed="}, "option --seed needs a value"},
        {{"--seed", "0x10"}, "--seed: '0x10' is not a number"},
        {{"--seed", "-1"}, "--seed: '-1' is not a number"},
        {{"--memory", "1e6"}, "--memory: '1e6' is not a number of bytes"},
        {{"--scale", "0"}, "--scale: '0' is not a whole number from 1 to 64"},
        {{"--scale", "65"}, "--scale: '65'"},
        {{"--aspect", "wide"}, "--aspect: 'wide' is neither on nor off"},
        {{"--sensitivity", "0x10"}, "--sensitivity: '0x10' is not a decimal number above 0 and up to 1000"},
        {{"--sensitivity", "1e3"}, "--sensitivity: '1e3'"},
        {{"--sensitivity", "inf"}, "--sensitivity: 'inf'"},
        {{"--sensitivity", "0"}, "--sensitivity: '0'"},
        {{"--sensitivity", "1001"}, "--sensitivity: '1001' is not a decimal number above 0 and up to 1000"},
        {{"--sensitivity", "1.2.3"}, "--sensitivity: '1.2.3'"},
        {{"--fullscreen=maybe"}, "--fullscreen: 'maybe' is neither yes nor no"},
        {{"--headless=yes"}, "option --headless takes no value"},
        {{"--script", ""}, "--script needs a file name, not an empty one"},
        {{"--headless", "--state", ""}, "--state needs a file name"},
        {{"--seed", "1", "--seed=2"}, "option --seed is given more than once"},
        {{"--fullscreen", "--fullscreen"}, "option --fullscreen is given more than once"},
        {{"--headless", "--headless"}, "option --headless is given more than once"},
        {{"--no-capture", "--capture"}, "option --no-capture is given more than once"},
        {{"--state", "s.jsonl"}, "--state needs --headless"},
        {{"--control"}, "--control needs --headless"},
        {{"--max-frames", "3"}, "--max-frames needs --headless"},
        {{"--headless", "--digest-every", "10"}, "--digest-every needs --digests"},
        {{"--headless", "--scale", "2"}, "--scale is for the window, not --headless"},
        {{"--headless", "--fullscreen"}, "--fullscreen is for the window, not --headless"},
        {{"--headless", "--aspect", "off"}, "--aspect is for the window"},
        {{"--headless", "--integer"}, "--integer is for the window"},
        {{"--headless", "--sensitivity", "2"}, "--sensitivity is for the window"},
        {{"--headless", "--no-capture"}, "--no-capture is for the window"},
        {{"--headless", "--no-pause"}, "--no-pause is for the window"},
        {{"--headless", "--capture"}, "--capture is for the window"},
        {{"--headless", "--pause=yes"}, "--pause is for the window"},
        {{"--headless", "--exit-at-end"}, "--exit-at-end is for the window"},
        {{"--headless", "--config", "c.conf"}, "--config is for the window"},
        {{"--headless", "--record", "r.txt"}, "--record is for the window"},
        {{"--record", "r.txt", "--script", "s.txt"}, "--record and --script cannot be used together"},
        {{"--headless", "--control", "--script", "s.txt"}, "--control and --script cannot be used together"},
    };
    for (const Case& c : cases) {
        Options options;
        std::string error;
        EXPECT_FALSE(ParseOptions(c.args, options, error)) << c.message;
        // The expected text is looked for inside the message, so a case may give just the part
        // that matters to it. The check for a newline covers the whole message.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// The word is a hundred thousand digits long and the message must stay under 200 characters, so it
// cannot be quoted whole.
TEST(CommandLine, AHugeWordIsEchoedOnlyInPart)
{
    Options options;
    std::string error;
    EXPECT_FALSE(ParseOptions({"--seed", std::string(100000, '9')}, options, error));
    EXPECT_LT(error.size(), 200u);
}

TEST(Preferences, EachWindowOptionByItsName)
{
    Options o;
    std::string error;
    // The lines mix the accepted forms: blanks around the equals sign or none, yes, true and on
    // for the same thing, and comments begun by ; or # after a blank or a tab. The long comment
    // ends in "pause = on"; a reader that took long lines in pieces could see that tail as a
    // second pause line.
    ASSERT_TRUE(ReadPreferences("# mine\n"
                                "scale = 3\n"
                                "fullscreen = yes\n"
                                "aspect=off\n"
                                "\n"
                                "integer = true\n"
                                "sensitivity = 0.5 ; slower\n"
                                "capture = no # mine\n"
                                "pause = off\t#no pausing\n"
                                "; " + std::string(300, '-') + " pause = on\n"
                                "exit-at-end = on\n",
                                "p.conf", o, error))
        << error;
    EXPECT_EQ(o.scale, 3);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_FALSE(o.aspect);
    EXPECT_TRUE(o.integerScale);
    EXPECT_DOUBLE_EQ(o.sensitivity, 0.5);
    EXPECT_FALSE(o.capture);
    EXPECT_FALSE(o.pauseUnfocused);
    EXPECT_TRUE(o.exitAtEnd);

    // A byte-order mark, as some editors write, is not part of the first name.
    Options marked;
    // The line also ends in a carriage return and a newline, and the carriage return must not
    // become part of the value 2.
    ASSERT_TRUE(ReadPreferences("\xEF\xBB\xBFscale = 2\r\n", "p.conf", marked, error)) << error;
    EXPECT_EQ(marked.scale, 2);

    // The file written on a first start changes nothing.
    Options defaults;
    ASSERT_TRUE(ReadPreferences(DefaultPreferencesText(), "p.conf", defaults, error)) << error;
    // A scale of 0 cannot come from the file, which takes 1 to 64, so it shows that no scale was
    // given. The other checks compare with the values a fresh Options starts with.
    EXPECT_EQ(defaults.scale, 0);
    EXPECT_TRUE(defaults.aspect && defaults.capture && defaults.pauseUnfocused);
    EXPECT_FALSE(defaults.fullscreen || defaults.integerScale || defaults.exitAtEnd);
}

TEST(Preferences, AMalformedFileNamesItsLine)
{
    struct Case {
        std::string text;
        std::string message;
    };
    // Blank lines and comments count towards the line number, and the first bad line is the one
    // reported. Bad values get the same wording as on the command line, with the option's dashes,
    // because `scale = x` fails the same check as --scale. A section heading is refused even when
    // nothing follows it, and it is quoted up to its first closing bracket with control bytes
    // escaped.
    const Case cases[] = {
        {"scale = 2\n# fine\nscale = x\n", "p.conf:3: "},
        {"scale = x\n", "p.conf:1: --scale: 'x' is not a whole number"},
        {"\n\nscale\n", "p.conf:3: not a `name = value` line"},
        {"colour = red\n", "p.conf:1: unknown preference 'colour'"},
        {"seed = 4\n", "p.conf:1: unknown preference 'seed'"}, // nothing of the game's rules
        {"record = demo.txt\n", "p.conf:1: unknown preference 'record'"},
        {"headless = yes\n", "p.conf:1: unknown preference 'headless'"},
        {"fullscreen = maybe\n", "p.conf:1: --fullscreen: 'maybe' is neither yes nor no"},
        {"scale = 2\nscale = 3\n", "p.conf:2: 'scale' is given more than once"},
        {"[window]\nscale = 2\n", "p.conf:1: sections are not used ([window])"},
        {"scale = 2\n\n[window]\n", "p.conf:3: sections are not used ([window])"}, // nothing after it
        {"scale = x\n[window]\n", "p.conf:1: --scale: 'x'"},                       // the first problem
        {"[a\x1B]b]\n", "p.conf:1: sections are not used ([a\\x1B])"},
        {"sensitivity = 0x10\n", "p.conf:1: --sensitivity: '0x10'"},
        {"scale = 3#big\n", "p.conf:1: --scale: '3#big'"}, // a comment starts after a blank
        {"sca\x01le = 3\n", "p.conf:1: unknown preference 'sca\\x01le'"},
        {"scale = 2\n  scale = 3\n", "p.conf:2: 'scale' is given more than once"}, // not more of a value
        // Long lines are read whole, and the lines after them counted right.
        {"# " + std::string(5000, 'x') + " scale = 1\nscale = 0\n", "p.conf:2: --scale: '0'"},
        {"aspect = " + std::string(1000, 'o') + "\n", "p.conf:1: --aspect: '" + std::string(40, 'o') + "...'"},
    };
    for (const Case& c : cases) {
        Options o;
        std::string error;
        EXPECT_FALSE(ReadPreferences(c.text, "p.conf", o, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(Preferences, TheCommandLineWinsAndOnlyTheWindowReadsThem)
{
    const std::string dir = TempDir("prefs");
    WriteFile(dir + "/p.conf", "scale = 2\nfullscreen = yes\ncapture = no\n");
    const std::vector<std::string> args = {"--config", dir + "/p.conf", "--scale=4", "--capture"};
    // The command line is parsed first, and ApplyPreferences gets the same words again, so that
    // what was typed outlasts the file. Here scale is 4 and not 2, capture is on although the file
    // says no, and fullscreen, which was not typed, comes from the file.
    Options o = Parsed(args);
    std::string error;
    ASSERT_TRUE(ApplyPreferences(args, o, error)) << error;
    EXPECT_EQ(o.scale, 4);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_TRUE(o.capture);

    // A bad file stops the window before it opens; headless runs never
    // look at it, not even at the usual place.
    WriteFile(dir + "/bad.conf", "scale = 2\nscale 3\n");
    RunResult bad = RunGame({"--config", dir + "/bad.conf"});
    EXPECT_EQ(bad.exitCode, kExitBadInput);
    EXPECT_EQ(bad.err, "brodenhaim: " + dir + "/bad.conf:2: not a `name = value` line\n");

    // The path the window reads when no --config is given. It must not be empty, or there would be
    // nowhere to put the bad file. The file is removed again below, because a later window run
    // without --config would stop on it.
    const std::string usual = DefaultPreferencesPath();
    ASSERT_FALSE(usual.empty());
    std::filesystem::create_directories(std::filesystem::path(usual).parent_path());
    WriteFile(usual, "this is not a preferences file\n");
    WriteFile(dir + "/s.txt", "0 key space\n");
    // The malformed file is already in place here. The exit code is that of a run cut short and
    // not kExitBadInput, which shows that the headless run did not read it.
    RunResult headless = RunGame({"--headless", "--script", dir + "/s.txt", "--max-frames", "1"});
    EXPECT_EQ(headless.exitCode, pc::kExitBreak) << headless.err; // cut short after its frame
    RunResult window = RunGame({});
    EXPECT_EQ(window.exitCode, kExitBadInput);
    EXPECT_NE(window.err.find(usual + ":1:"), std::string::npos) << window.err;
    std::filesystem::remove(usual);

    RunResult missing = RunGame({"--config", dir + "/missing.conf"});
    EXPECT_EQ(missing.exitCode, kExitBadInput); // a file named must be there
    EXPECT_NE(missing.err.find("cannot read preferences " + dir + "/missing.conf"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(CommandLine, VersionAndHelpGoToStandardOutput)
{
    RunResult version = RunGame({"--version"});
    EXPECT_EQ(version.exitCode, pc::kExitNormal);
    // The version is a string macro that the compiler joins to the text around it, so the whole
    // output is compared, with its newline.
    EXPECT_EQ(version.out, "brodenhaim " BRODENHAIM_VERSION "\n");
    RunResult help = RunGame({"--help"});
    EXPECT_EQ(help.exitCode, pc::kExitNormal);
    EXPECT_NE(help.out.find("--sensitivity F"), std::string::npos);
    EXPECT_EQ(help.err, "");
}

} // namespace
