// F12: the picture on the display as a PNG file in the current folder,
// named by the date and time.
#pragma once

#include <string>

#include "platform/machine.h"

// Writes the file and says so on standard error; returns its name, or an
// empty string when it could not be written (the reason also on stderr).
std::string SaveScreenshot(const pc::Machine& machine);
