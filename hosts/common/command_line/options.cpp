// The command line, read with CLI11: it takes `--name value` and
// `--name=value` alike and hands over each value as text; what a value may
// be is checked here (option_values.h), so that no sign, hex or exponent
// slips through a library's number conversion.
#include "hosts/common/command_line/options.h"

#include <CLI/CLI.hpp>

#include <utility>

#include "hosts/common/command_line/option_values.h"

#ifndef BRODENHAIM_VERSION
#error "the build defines BRODENHAIM_VERSION from the project's version"
#endif

namespace {

// Where an option belongs: a window option with --headless, or a headless
// one without it, is an error.
enum class Scope { Any, Window, Headless };

// What the parser remembers of an option beyond CLI11's own record; the checks after parsing walk
// these entries. `name` is the spelling that messages use and that Given looks up.
struct Entry {
    CLI::Option* option;
    Scope scope;
    std::string name;
    const std::string* file = nullptr; // the value names a file
    bool isSwitch = false;             // yes/no, with or without a value
};

// Reads one argument list into an Options. The constructor registers the options with CLI11, and
// Parse then runs CLI11 and adds the checks it does not make: unknown names, repeats, value ranges
// and combinations. Switches, flags and plain texts go straight into the Options, while numbers
// wait as text in members until CheckValues converts them.
class Parser {
public:
    // `preferences`: only the window options that a preferences file may
    // hold, given as `--name=value`.
    Parser(Options& options, bool preferences) : options_(options), preferences_(preferences)
    {
        // Called without a name, this removes CLI11's built-in help option and frees -h and --help
        // for the plain flag registered below.
        app_.set_help_flag();
        // Unknown arguments are collected instead of thrown, so that Parse can word the message
        // for a preference or for the command line.
        app_.allow_extras();
        if (!preferences) {
            Flag("-h,--help", options.help, Scope::Any, "--help");
            Flag("--version", options.version, Scope::Any, "--version");
            Value("--seed", seed_, Scope::Any);
            Value("--memory", memory_, Scope::Any);
            Flag("--headless", options.headless, Scope::Any, "--headless");
            File("--script", options.script, Scope::Any);
            Flag("--control", options.control, Scope::Headless, "--control");
            File("--state", options.stateFile, Scope::Headless);
            File("--frames", options.framesDir, Scope::Headless);
            File("--text", options.textFile, Scope::Headless);
            Value("--max-frames", maxFrames_, Scope::Headless);
            File("--digests", options.digestsFile, Scope::Headless);
            Value("--digest-every", digestEvery_, Scope::Headless);
            File("--record", options.record, Scope::Window);
            File("--frame-log", options.frameLog, Scope::Window);
            File("--config", options.configFile, Scope::Window);
            Flag("--scores", options.scores, Scope::Any, "--scores");
            Flag("--json", options.json, Scope::Any, "--json");
            Flag("--check", options.check, Scope::Any, "--check");
            Value("--watch", options.watch, Scope::Any);
            // ID and FILE: not in the entries, whose check counts values.
            app_.add_option("--export", export_)->expected(2)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
            File("--import", options.importFile, Scope::Any);
            Value("--submit", options.submit, Scope::Any);
            Flag("--daily", options.daily, Scope::Any, "--daily");
        }
        // The preferences: yes/no options also take a value (--fullscreen=no)
        // so that the command line can undo what a preferences file says.
        Value("--scale", scale_, Scope::Window);
        // A Switch goes into the entries with window scope, so on the command line it is refused
        // together with --headless.
        Switch("--fullscreen", options.fullscreen);
        Value("--aspect", aspect_, Scope::Window);
        Switch("--integer", options.integerScale);
        Value("--sensitivity", sensitivity_, Scope::Window);
        // The `!` makes the --no- spelling store false in the same target. Both spellings are one
        // option to CLI11, so giving both counts as two uses and is refused.
        Switch("--capture,!--no-capture", options.capture, "--no-capture");
        Switch("--pause,!--no-pause", options.pauseUnfocused, "--no-pause");
        Switch("--exit-at-end", options.exitAtEnd);
        Switch("--keep,!--no-keep", options.keep, "--no-keep");
        Value("--server", options.server, Scope::Any);
    }

    // On false, `error` holds the message, and `options` may already be partly filled, because
    // CLI11 stores its values before the later checks run.
    bool Parse(const std::vector<std::string>& args, std::string& error)
    {
        // CLI11 takes the arguments last first.
        args_ = args;
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        try {
            // The handlers go from the special to the general: the first two types derive from
            // CLI::Error, which would catch them if it stood first.
            app_.parse(reversed);
        } catch (const CLI::ArgumentMismatch& e) {
            // The kinds of mismatch are told apart by CLI11's wording. If those texts change, the
            // last branch still shows the message as CLI11 wrote it.
            const std::string what = e.what();
            const size_t colon = what.find(':');
            const size_t override = what.find(" was given a disallowed flag override");
            if (what.find("missing") != std::string::npos && colon != std::string::npos) {
                error = "option " + what.substr(0, colon) + " needs a value";
            } else if (override != std::string::npos) {
                // The dashes are added because the text before this phrase has the flag's bare
                // name, unlike the missing-value message above.
                error = "option --" + what.substr(0, override) + " takes no value";
            } else {
                error = what;
            }
            return false;
        } catch (const CLI::ConversionError& e) {
            error = SwitchValueError(args, e.what());
            return false;
        } catch (const CLI::Error& e) {
            error = e.what();
            return false;
        } catch (const std::exception& e) {
            error = std::string("cannot read the command line: ") + e.what();
            return false;
        }
        // These are the arguments that allow_extras let through; only the first is named in the
        // message.
        const std::vector<std::string> extras = app_.remaining();
        if (!extras.empty()) {
            error = preferences_ ? "unknown preference '" + Excerpt(PreferenceName(extras.front())) + "'"
                                 : "unknown option '" + Excerpt(extras.front()) + "' (see --help)";
            return false;
        }
        for (const Entry& entry : entries_) {
            if (entry.option->count() > 1) {
                // One meaning for each option: a second one would silently
                // win over the first.
                error = "option " + entry.name + " is given more than once";
                return false;
            }
        }
        // The order matters: CheckPlaces looks at options_.seed, which is filled in by
        // CheckValues.
        return CheckValues(error) && CheckPlaces(error);
    }

private:
    // Registers an option that takes one text value. CLI11 keeps a reference to `target`, so it
    // has to live as long as the parser is used.
    void Value(const std::string& name, std::string& target, Scope scope)
    {
        CLI::Option* option = app_.add_option(name, target);
        // Without this policy CLI11 would reject a repeated option in its own words. TakeLast lets
        // it through, and the uses are still counted, so Parse can refuse a count above 1 itself.
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        entries_.push_back({option, scope, name});
    }

    void File(const std::string& name, std::string& target, Scope scope)
    {
        Value(name, target, scope);
        // Relies on Value having just appended the entry. The pointer lets CheckValues refuse an
        // empty file name for any option registered this way.
        entries_.back().file = &target;
    }

    // `names` is CLI11's list of spellings, as in "-h,--help"; `name` is the single one for
    // messages and lookups.
    void Flag(const std::string& names, bool& target, Scope scope, const std::string& name)
    {
        CLI::Option* option = app_.add_flag(names, target);
        // Makes a value such as --headless=no an error, which Parse reports as "takes no value".
        option->disable_flag_override();
        entries_.push_back({option, scope, name});
    }

    // Unlike Flag, this leaves CLI11's value override on, so --fullscreen=no stores false. An
    // option with several spellings must pass `name`, since `names` would otherwise stand in
    // messages as the whole list.
    void Switch(const std::string& names, bool& target, std::string name = {})
    {
        CLI::Option* option = app_.add_flag(names, target);
        entries_.push_back({option, Scope::Window, name.empty() ? names : name, nullptr, true});
    }

    // "--name=value" as a preferences file had it.
    static std::string PreferenceName(const std::string& arg)
    {
        // Undoes what ParsePreference put together: "--colour=red" becomes "colour", the name as
        // the user wrote it.
        const std::string name = arg.rfind("--", 0) == 0 ? arg.substr(2) : arg;
        return name.substr(0, name.find('='));
    }

    // The yes/no option whose value CLI11 could not read.
    std::string SwitchValueError(const std::vector<std::string>& args, const std::string& fallback) const
    {
        // Goes through the arguments again to find the first switch with an unreadable value, so
        // the message can name it: --fullscreen=maybe gives "--fullscreen: 'maybe' is neither yes
        // nor no".
        for (const std::string& arg : args) {
            const size_t equals = arg.find('=');
            // Without an equals sign a switch has no value that could be wrong.
            if (arg.rfind("--", 0) != 0 || equals == std::string::npos) {
                continue;
            }
            const std::string name = arg.substr(0, equals);
            for (const Entry& entry : entries_) {
                if (entry.isSwitch && entry.option->check_name(name)) {
                    const std::string value = arg.substr(equals + 1);
                    bool ignored = false;
                    // The same library's conversion is used, so that this verdict agrees with the
                    // one that raised the error. It belongs to CLI11's detail namespace, which is
                    // not its public interface.
                    if (!CLI::detail::lexical_cast(value, ignored)) {
                        return name + ": '" + Excerpt(value) + "' is neither yes nor no";
                    }
                }
            }
        }
        // Nothing matched, so CLI11's own text is shown.
        return fallback;
    }

    // The name the option was given by (--capture or --no-capture).
    std::string GivenName(const Entry& entry) const
    {
        // The entry for --capture is stored as "--no-capture"; searching the arguments lets a
        // message quote the spelling that was really typed.
        for (const std::string& arg : args_) {
            const std::string name = arg.substr(0, arg.find('='));
            if (name.rfind("--", 0) == 0 && entry.option->check_name(name)) {
                return name;
            }
        }
        return entry.name;
    }

    // The name must equal the entry's exactly. An option that was not registered gives false,
    // which is how CheckValues passes over --seed and the like when it reads a preference.
    bool Given(const std::string& name) const
    {
        for (const Entry& entry : entries_) {
            if (entry.name == name) {
                return entry.option->count() > 0;
            }
        }
        return false;
    }

    // Converts the texts of the options that were given and leaves the other fields of `options_`
    // at the values they came with. It stops at the first bad value; those converted before it
    // stay stored.
    bool CheckValues(std::string& error)
    {
        uint64_t n = 0;
        if (Given("--seed")) {
            uint32_t seed = 0;
            if (!ParseSeedValue(seed_, seed, error)) {
                return false;
            }
            options_.seed = seed;
        }
        if (Given("--memory")) {
            // The upper bound is the largest uint32_t, so the cast below loses nothing; the same
            // holds for the two frame counts.
            if (!ParseUnsigned(memory_, 4294967295ull, n)) {
                error = "--memory: '" + Excerpt(memory_) + "' is not a number of bytes";
                return false;
            }
            options_.memory = static_cast<uint32_t>(n);
        }
        if (Given("--max-frames")) {
            if (!ParseUnsigned(maxFrames_, 4294967295ull, n)) {
                error = "--max-frames: '" + Excerpt(maxFrames_) + "' is not a frame count";
                return false;
            }
            options_.maxFrames = static_cast<uint32_t>(n);
        }
        if (Given("--digest-every")) {
            // ParseUnsigned accepts 0, so it is refused separately: there is no digest every 0
            // frames. For --max-frames 0 is allowed.
            if (!ParseUnsigned(digestEvery_, 4294967295ull, n) || n == 0) {
                error = "--digest-every: '" + Excerpt(digestEvery_) + "' is not a frame count from 1";
                return false;
            }
            options_.digestEvery = static_cast<uint32_t>(n);
        }
        if (Given("--scale")) {
            if (!ParseUnsigned(scale_, 64, n) || n == 0) {
                error = "--scale: '" + Excerpt(scale_) + "' is not a whole number from 1 to 64";
                return false;
            }
            options_.scale = static_cast<int>(n);
        }
        if (Given("--aspect")) {
            // Only these two lower-case words count; --aspect is a text option, so the yes and no
            // of the switches are not taken.
            if (aspect_ != "on" && aspect_ != "off") {
                error = "--aspect: '" + Excerpt(aspect_) + "' is neither on nor off";
                return false;
            }
            options_.aspect = aspect_ == "on";
        }
        // ParsePositiveReal writes the field itself, and only when the text is valid.
        if (Given("--sensitivity") && !ParsePositiveReal(sensitivity_, options_.sensitivity)) {
            error = "--sensitivity: '" + Excerpt(sensitivity_) + "' is not a decimal number above 0 and up to 1000";
            return false;
        }
        for (const Entry& entry : entries_) {
            // The count separates `--script=` from a --script that was not given, as the text is
            // empty in both cases. Later checks read an empty name as "not given", so an empty one
            // has to stop here.
            if (entry.file != nullptr && entry.option->count() > 0 && entry.file->empty()) {
                error = entry.name + " needs a file name, not an empty one";
                return false;
            }
        }
        return true;
    }

    // Checks how the options go together, once each value is known to be valid. The first broken
    // rule gives the message, so the order of the tests decides which one the user sees.
    bool CheckPlaces(std::string& error)
    {
        // A preference is parsed alone and may concern the window even if the run is headless, so
        // these rules are for the command line only.
        if (preferences_) {
            return true;
        }
        for (const Entry& entry : entries_) {
            if (entry.option->count() == 0) {
                continue;
            }
            // GivenName is used because some window options have two spellings; the headless ones
            // have one, and their entry's name will do.
            if (entry.scope == Scope::Window && options_.headless) {
                error = GivenName(entry) + " is for the window, not --headless";
                return false;
            }
            if (entry.scope == Scope::Headless && !options_.headless) {
                error = entry.name + " needs --headless";
                return false;
            }
        }
        if (Given("--digest-every") && options_.digestsFile.empty()) {
            error = "--digest-every needs --digests";
            return false;
        }
        // Each use adds two values, so a second --export leaves four here. The repeat test in
        // Parse cannot see it, because --export has no entry.
        if (export_.size() > 2) {
            error = "option --export is given more than once";
            return false;
        }
        if (!export_.empty()) {
            options_.exportGame = export_[0];
            // An empty file name, which the entries' check would catch for other options, is
            // refused just below.
            options_.exportFile = export_.size() > 1 ? export_[1] : "";
            if (options_.exportFile.empty()) {
                error = "--export needs a game id and a file name";
                return false;
            }
        }
        // Each bool adds 0 or 1, so this is the number of kept-game commands given. --submit and
        // --daily are left out and have tests of their own further down.
        const int commands = options_.scores + !options_.exportGame.empty() + !options_.importFile.empty() +
                             !options_.watch.empty();
        if (commands > 1) {
            error = "--scores, --export, --import and --watch cannot be used together";
            return false;
        }
        // With both given and no --scores, the message names --json.
        if ((options_.json || options_.check) && !options_.scores) {
            error = std::string(options_.json ? "--json" : "--check") + " goes with --scores";
            return false;
        }
        if (options_.json && options_.check) {
            error = "--json and --check cannot be used together";
            return false;
        }
        // --watch is exempt because it does play a game. --control needs no mention: the scope
        // test above has already tied it to --headless.
        if (commands == 1 && options_.watch.empty() && (options_.headless || !options_.script.empty() || options_.seed)) {
            error = "--scores, --export and --import play no game: they take no game options";
            return false;
        }
        // --headless stays allowed, so a kept game can be replayed for its headless outputs.
        if (!options_.watch.empty() && (!options_.script.empty() || options_.control || !options_.record.empty())) {
            error = "--watch plays a kept game: it cannot be used with --script, --control or --record";
            return false;
        }
        if (!options_.submit.empty() && (commands > 0 || options_.daily || options_.headless ||
                                         !options_.script.empty() || options_.seed || options_.control)) {
            error = "--submit sends a kept game: it takes no other command and no game options";
            return false;
        }
        // --daily together with --submit has already been refused by the test above.
        if (options_.daily && (commands > 0 || options_.seed)) {
            error = "--daily plays the day's seed: it cannot be used with --seed or the kept games' commands";
            return false;
        }
        if (!options_.record.empty() && !options_.script.empty()) {
            error = "--record and --script cannot be used together";
            return false;
        }
        if (options_.control && !options_.script.empty()) {
            error = "--control and --script cannot be used together";
            return false;
        }
        return true;
    }

    // The parser writes through this reference, so the caller's Options must outlive it.
    Options& options_;
    bool preferences_;
    CLI::App app_;
    // The entries point to options that `app_` owns, and so are valid only as long as it is.
    std::vector<Entry> entries_;
    // The arguments in the order given, kept for GivenName.
    std::vector<std::string> args_;
    std::vector<std::string> export_;
    // Number and on/off values as typed, until CheckValues reads them.
    std::string seed_, memory_, maxFrames_, digestEvery_, scale_, aspect_, sensitivity_;
};

} // namespace

// The two defaults come from the constants, so the text follows them. The rest is written by hand:
// an option added to Parser needs its line here, and a new preference among the window options
// also changes "the first eight".
std::string UsageText()
{
    const std::string memory = std::to_string(pc::kDefaultHeapBytes);
    const std::string every = std::to_string(kDefaultDigestEvery);
    return "Usage: brodenhaim [options]\n"
           "Plays in a window unless --headless is given. Options take their value\n"
           "as --name VALUE or --name=VALUE; each may be given once.\n"
           "\n"
           "  --help               this text\n"
           "  --version            the version\n"
           "  --seed N             seed the random numbers with N (0..4294967295)\n"
           "  --memory BYTES       free memory for the program (default " +
           memory + ")\n"
           "  --script FILE        play the input of a script file (in a window: a demo\n"
           "                       to watch; Esc ends it)\n"
           "\n"
           "window (the first eight can be kept in the preferences file,\n"
           "~/.config/brodenhaim/brodenhaim.conf; the command line wins):\n"
           "  --scale N            window size as a multiple of 320x240\n"
           "  --fullscreen         start in fullscreen (Alt+Enter or F11 toggles)\n"
           "  --aspect off         square pixels instead of the 4:3 picture\n"
           "  --integer            keep the picture to whole multiples\n"
           "  --sensitivity F      scale the mouse motion by F\n"
           "  --no-capture         the pointer follows the desktop pointer\n"
           "  --no-pause           play on while the window has no focus\n"
           "  --exit-at-end        end at once after the game, without the credits screen\n"
           "                       (yes/no options also take =yes or =no)\n"
           "  --config FILE        read the preferences from FILE\n"
           "  --record FILE        write what the game read as a script (a demo)\n"
           "  --frame-log FILE     per frame, the game state and when it was shown\n"
           "  --no-keep            play without keeping the game (preference keep = no)\n"
           "  keys: F11 or Alt+Enter fullscreen, F12 screenshot, Ctrl+F10 frees the\n"
           "  mouse (a click takes it back), Ctrl+C or Ctrl+Break quit\n"
           "\n"
           "headless (--headless):\n"
           "  --control            drive the game with commands on standard input\n"
           "  --state FILE         the game state after every frame (JSON Lines)\n"
           "  --frames DIR         every picture shown, as PNG files\n"
           "  --text FILE          the text screen at exit\n"
           "  --max-frames N       end the run after N frames\n"
           "  --digests FILE       digests of the state, picture and DAC every " +
           every + " frames,\n"
           "                       at the last frame, and the exit code\n"
           "  --digest-every N     a digest every N frames instead of " +
           every + "\n"
           "\n"
           "kept games (~/.local/share/brodenhaim/games.sqlite):\n"
           "  --scores             the ten best games of this machine (--json: all, as JSON)\n"
           "  --scores --check     replay every kept game; exit code 1 if one differs\n"
           "  --watch ID           play kept game ID (with --headless: every headless output)\n"
           "  --export ID FILE     write kept game ID as a script file\n"
           "  --import FILE        replay a script headless and keep it if it is a finished game\n"
           "\n"
           "the board (a brodenhaim-server):\n"
           "  --submit ID          send kept game ID to the board (the daily board if it is\n"
           "                       the day's game, else the open board)\n"
           "  --daily              play the day's seed of the board\n"
           "  --server URL         the board's address (also `server = URL` in the preferences)\n"
           "\n"
           "exit codes:\n"
           "  0    the game ended (after the credits)\n"
           "  2    a bad command line, preferences file or script, or no display\n"
           "  3    an output could not be written (the message names it)\n"
           "  4    the program itself failed (out of memory)\n"
           "  5    the board could not be reached or refused the game\n"
           "  203  too little memory for the game (its runtime error)\n"
           "  255  Ctrl+Break, a closed window, a lost display, or a headless run cut short\n";
}

const char* VersionNumber()
{
    return BRODENHAIM_VERSION;
}

std::string VersionText()
{
    // The parts are joined as adjacent string literals, so BRODENHAIM_VERSION has to be defined as
    // a quoted string.
    return "brodenhaim " BRODENHAIM_VERSION "\n";
}

// Options that are not given keep the values `options` came with, so defaults can be filled in
// beforehand. After a failure it may be partly changed.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error)
{
    Parser parser(options, false);
    return parser.Parse(args, error);
}

// Turns one preference into a command-line argument, so both go through the same checks: name
// "scale" with value "3" is parsed as "--scale=3". Only the options registered for preferences are
// known here, so "seed" is reported as unknown.
bool ParsePreference(const std::string& name, const std::string& value, Options& options, std::string& error)
{
    Parser parser(options, true);
    // An empty name would give "--=value", and a leading dash would give three dashes; both are
    // refused before CLI11 has to make sense of them.
    if (name.empty() || name[0] == '-') {
        error = "unknown preference '" + Excerpt(name) + "'";
        return false;
    }
    return parser.Parse({"--" + name + "=" + value}, error);
}
