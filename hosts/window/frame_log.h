// --frame-log: one JSON line per frame when it has ended: the game state
// (as the headless host's --state writes it), when the frame's picture was
// handed to the display ("shownNs", real time since the start) and how many
// pictures the frame showed ("pictures": more than one in a drink frame).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class FrameLog {
public:
    FrameLog() = default;
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;
    ~FrameLog() { Close(); }

    bool Open(const std::string& path, std::string& error);
    // True when every line was written (the first failure is reported on
    // standard error as it happens).
    bool Close();
    bool Failed() const { return failed_; }

    void FrameStarted() { pictures_ = 0; } // the title's picture is no frame's
    void PictureShown(int64_t ns);
    void FrameEnded(uint32_t frame);

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    bool failed_ = false;
    int64_t shownNs_ = -1;
    int pictures_ = 0;
};
