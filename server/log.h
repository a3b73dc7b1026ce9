// The server's log: one line a event on standard error, with the time.
#pragma once

#include <string>

void LogLine(const std::string& line);
