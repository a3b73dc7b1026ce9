// A script as the records of a replay for the test program (dostool replay
// writes them; the tests read them back through the program's own input).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/input/script.h"
#include "hosts/dos/replay_format.h"

struct ReplayRecords {
    replay::Header header{};
    std::vector<replay::KeyLine> keyLines;
    std::vector<replay::KeyStroke> strokes;
    std::vector<replay::Line> lines;
};

// The records of `script`; false with a message when it has more keys than
// the test program keeps.
bool ReplayFromScript(const Script& script, uint32_t seed, uint8_t flags, uint16_t pictureEvery,
                      ReplayRecords& records, std::string& error);

// The file's bytes: the header, the key lines, the strokes, the lines.
std::string ReplayFileBytes(const ReplayRecords& records);
