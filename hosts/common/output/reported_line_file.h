// A line file written a line at a time whose first failure is reported on
// standard error as it happens, one line; the run goes on to its next wait,
// where the host stops it (the demo and the frame log of the window).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "hosts/common/output/output_file.h"

class ReportedLineFile {
public:
    bool Open(const std::string& path, std::string& error)
    {
        failed_ = false;
        return file_.Open(path, error, LineFile::Writes::EachLine);
    }
    bool IsOpen() const { return file_.IsOpen(); }
    // Whole lines, each ended by '\n'.
    void Write(std::string_view lines)
    {
        std::string error;
        if (file_.IsOpen() && !failed_ && !file_.Append(lines, error)) {
            Report(error);
        }
    }
    // True when every line was written.
    bool Close()
    {
        std::string error;
        if (file_.IsOpen() && !file_.Close(error)) {
            Report(error);
        }
        return !failed_;
    }
    bool Failed() const { return failed_; }

private:
    void Report(const std::string& message)
    {
        if (!failed_) {
            failed_ = true;
            std::fprintf(stderr, "brodenhaim: %s\n", message.c_str());
        }
    }

    LineFile file_;
    bool failed_ = false;
};
