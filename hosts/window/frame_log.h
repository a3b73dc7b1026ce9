// --frame-log: one JSON line per frame when it has ended: the game state
// (as the headless host's --state writes it), when the frame's picture was
// handed to the display ("shownNs", real time since the start) and how many
// pictures the frame showed ("pictures": more than one in a drink frame).
#pragma once

#include <cstdint>
#include <string>

#include "hosts/common/output/reported_line_file.h"

class FrameLog {
public:
    FrameLog() = default;
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;
    ~FrameLog() { Close(); }

    bool Open(const std::string& path, std::string& error) { return file_.Open(path, error); }
    // True when every line was written (the first failure is reported on
    // standard error as it happens).
    bool Close() { return file_.Close(); }
    bool Failed() const { return file_.Failed(); }

    void FrameStarted() { pictures_ = 0; } // the title's picture is no frame's
    void PictureShown(int64_t ns);
    void FrameEnded(uint32_t frame);

private:
    ReportedLineFile file_;
    int64_t shownNs_ = -1;
    int pictures_ = 0;
};
