// The window's preferences: a small file of `name = value` lines with the
// window options by their long names (scale = 3, aspect = off,
// pause = no). Only the window reads it; the headless host never does, so
// that scripts and tests run the same everywhere.
#pragma once

#include <string>
#include <vector>

#include "hosts/common/command_line/options.h"

// The usual file: $XDG_CONFIG_HOME/brodenhaim/brodenhaim.conf, or
// ~/.config/brodenhaim/brodenhaim.conf; empty when neither is known.
std::string DefaultPreferencesPath();

// The text of the file that a first start writes: every preference,
// commented out, with its default value.
std::string DefaultPreferencesText();

// Reads the preferences (options.configFile, or the usual file if there is
// one), then
// the command line `args` over them. False with a one-line message naming
// the file and line on a bad or unreadable file.
bool ApplyPreferences(const std::vector<std::string>& args, Options& options, std::string& error);

// Writes the usual file with every preference commented out, unless there
// is one (the window calls it once it is open); says where on standard
// error. A failure only means that there is nothing to read next time.
void WriteDefaultPreferences();

// Reads preferences from `text` (of the file `path`, for messages) into
// `options`.
bool ReadPreferences(const std::string& text, const std::string& path, Options& options, std::string& error);
