// What the game read, as a script that any host plays back the same: kept
// in memory for the end of the game and, for a demo file (--record), each
// line written to the file at once, so nothing is lost when the program is
// ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/input/script.h"
#include "hosts/common/output/reported_line_file.h"

class Recorder {
public:
    Recorder() = default;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder();

    // Creates (or empties) the demo file; false with a message when it
    // cannot.
    bool Open(const std::string& path, std::string& error);
    // True when every line was written (the first failure is reported on
    // standard error as it happens).
    bool Close();
    bool Failed() const { return file_.Failed(); }

    void Seed(uint32_t seed);
    void Mouse(uint32_t frame, uint16_t x);
    void Buttons(uint32_t frame, uint16_t buttons);
    void Keys(uint32_t frame, const std::vector<KeyStroke>& keys);
    void Command(uint32_t frame, const InputCommand& command);

    // Every line so far, each ended by '\n'.
    const std::string& Text() const { return text_; }

private:
    void Write(const std::string& line);

    ReportedLineFile file_;
    std::string text_;
};
