// F12: the picture on the display as a PNG file in the pictures folder,
// named by the date and time.
#pragma once

#include <string>

#include "platform/machine.h"

// Where screenshots go: $XDG_PICTURES_DIR, or the pictures folder named in
// the desktop's user-dirs.dirs file, or else the data folder's
// brodenhaim/screenshots; empty when there is no home to find them from.
std::string ScreenshotFolder();

// Writes the file (creating the folder) and says where on standard error;
// returns its path, or an empty string when it could not be written (the
// reason also on stderr).
std::string SaveScreenshot(const pc::Machine& machine);
