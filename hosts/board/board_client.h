// The desktop program and the leaderboard server (docs/api.md): sending a
// kept game to the board (--submit ID) and fetching the day's seed to play
// (--daily). The server's address is --server URL, else `server = URL` in
// the preferences.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/common/command_line/options.h"

// The day's seed of the board's daily game, and its day ("YYYY-MM-DD").
bool FetchDailySeed(const std::string& server, uint32_t& seed, std::string& day, std::string& error);

// --submit ID: sends kept game ID (to the daily board when it was played
// with the day's seed, else to the open board) and says where it is
// ranked; the program's exit code.
int SubmitKeptGame(const Options& options);

// --daily: sets options.seed to the day's seed; false with a message and
// the program's exit code.
bool PrepareDaily(Options& options, int& exitCode, std::string& error);
