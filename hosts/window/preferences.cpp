// The file is read with inih, which reports the line of a malformed entry;
// each entry's value goes through the command line's own checks.
#include "hosts/window/preferences.h"

#include <ini.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

#include "hosts/common/command_line/excerpt.h"

namespace {

// Far more than any preferences file; anything larger is not one.
constexpr std::uintmax_t kMaxPreferencesBytes = 64 * 1024;

struct Reading {
    Options* options;
    std::set<std::string> seen;
    std::string error; // the first problem
};

std::string SectionsNotUsed(const std::string& section)
{
    return "sections are not used ([" + Excerpt(section) + "])";
}

int OnEntry(void* user, const char* section, const char* name, const char* value)
{
    Reading& reading = *static_cast<Reading*>(user);
    std::string error;
    bool good = false;
    if (section[0] != '\0') {
        error = SectionsNotUsed(section);
    } else if (!reading.seen.insert(name).second) {
        error = "'" + Excerpt(name) + "' is given more than once";
    } else {
        good = ParsePreference(name, value, *reading.options, error);
    }
    if (!good && reading.error.empty()) {
        reading.error = error;
    }
    return good ? 1 : 0;
}

// The first line that opens a section (1-based), or 0. The reader calls us
// only for the entries under one, so a section with nothing after it would
// pass unseen.
int FirstSectionLine(std::string_view text)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    int line = 1;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const size_t first = text.find_first_not_of(" \t\r\f\v", start);
        if (first < end && text[first] == '[') {
            return line;
        }
        start = end + 1;
        ++line;
    }
    return 0;
}

// The name of the section opened on that line, as the reader takes it.
std::string SectionName(std::string_view text, int line)
{
    size_t start = 0;
    for (int i = 1; i < line; ++i) {
        start = text.find('\n', start) + 1;
    }
    const std::string_view rest = text.substr(start, text.find('\n', start) - start);
    const size_t open = rest.find('[');
    const size_t close = rest.find(']', open);
    return std::string(rest.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
}

// The reader as this file is read: every line whole up to the size of the
// whole file (so no long comment is split into lines of its own), `#` and
// `;` start a comment at the start of a line or after a blank, and an
// indented line is an entry of its own rather than more of the last value.
void SetUpReader()
{
    static char commentStarts[] = ";#";
    ini_use_stack = false;
    ini_allow_realloc = true;
    ini_initial_alloc = 256;
    ini_max_line = static_cast<int>(kMaxPreferencesBytes) + 3;
    ini_allow_multiline = false;
    ini_allow_bom = true;
    ini_allow_inline_comments = true;
    ini_inline_comment_prefixes = commentStarts;
}

std::string Quoted(const std::string& path)
{
    return Excerpt(path, kPathExcerptLength);
}

bool ReadWholeFile(const std::string& path, std::string& text, std::string& error)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = "cannot read preferences " + Quoted(path) + ": a folder";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read preferences " + Quoted(path) + ": " + std::strerror(errno);
        return false;
    }
    // Read at most one byte more than a file may have (a device could
    // give bytes for ever).
    text.assign(kMaxPreferencesBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        error = "cannot read preferences " + Quoted(path) + ": " + std::strerror(errno);
        return false;
    }
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxPreferencesBytes) {
        error = "cannot read preferences " + Quoted(path) + ": larger than 64 KB";
        return false;
    }
    return true;
}

} // namespace

void WriteDefaultPreferences()
{
    const std::string path = DefaultPreferencesPath();
    std::error_code ec;
    if (path.empty() || std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        return;
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary);
        out << DefaultPreferencesText();
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, ec);
            return;
        }
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return;
    }
    std::fprintf(stderr, "brodenhaim: preferences in %s\n", Quoted(path).c_str());
}

std::string DefaultPreferencesPath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return std::string(config) + "/brodenhaim/brodenhaim.conf";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.config/brodenhaim/brodenhaim.conf";
    }
    return std::string();
}

std::string DefaultPreferencesText()
{
    return "# Preferences of Brodenhaim Raider's window, one `name = value` a line.\n"
           "# Remove the # before a line to use it; the command line wins over\n"
           "# what is here. Yes/no values: yes, no, true, false, on, off.\n"
           "\n"
           "# Window size as a multiple of 320x240 (1..64); unset: the largest that fits.\n"
           "# scale = 3\n"
           "\n"
           "# Start in fullscreen.\n"
           "# fullscreen = no\n"
           "\n"
           "# The picture in the 4:3 shape of a monitor (on) or with square pixels (off).\n"
           "# aspect = on\n"
           "\n"
           "# Keep the picture to whole multiples when the window is resized.\n"
           "# integer = no\n"
           "\n"
           "# Scale the captured mouse motion (a positive number up to 1000).\n"
           "# sensitivity = 1\n"
           "\n"
           "# Capture the mouse while the game plays (no: the game's pointer follows\n"
           "# the desktop pointer over the picture).\n"
           "# capture = yes\n"
           "\n"
           "# Stand still while the window has no focus.\n"
           "# pause = yes\n"
           "\n"
           "# End at once after the game instead of showing the credits screen.\n"
           "# exit-at-end = no\n"
           "\n"
           "# Keep every game among this machine's games (no: play without keeping).\n"
           "# keep = yes\n"
           "\n"
           "# The board that --submit sends games to and --daily takes the day's seed from.\n"
           "# server = https://board.example.org\n";
}

bool ReadPreferences(const std::string& text, const std::string& path, Options& options, std::string& error)
{
    Reading reading{&options, {}, {}};
    SetUpReader();
    int line = ini_parse_string(text.c_str(), OnEntry, &reading);
    const int section = FirstSectionLine(text);
    if (section != 0 && (line == 0 || section <= line)) {
        line = section;
        reading.error = SectionsNotUsed(SectionName(text, section));
    }
    if (line == 0) {
        return true;
    }
    error = Quoted(path) + ":" + std::to_string(line) + ": " +
            (reading.error.empty() ? "not a `name = value` line" : reading.error);
    return false;
}

bool ApplyPreferences(const std::vector<std::string>& args, Options& options, std::string& error)
{
    std::string path = options.configFile;
    if (path.empty()) {
        path = DefaultPreferencesPath();
        std::error_code ec;
        if (path.empty()) {
            return true;
        }
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
            return true;
        }
    }
    std::string text;
    if (!ReadWholeFile(path, text, error)) {
        return false;
    }
    if (text.find('\0') != std::string::npos) {
        error = Quoted(path) + ": not a text file";
        return false;
    }
    Options read;
    if (!ReadPreferences(text, path, read, error)) {
        return false;
    }
    // The command line over the preferences (it was read once already, so
    // this cannot fail).
    if (!ParseOptions(args, read, error)) {
        return false;
    }
    options = read;
    return true;
}
