// Writing files so that a failure is always seen and never costs the user
// what was there: every write and close is checked, a whole file replaces
// its target only once it is complete, and no file takes the standard
// descriptors.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

// "cannot write PATH: REASON" for an errno value.
std::string WriteFailure(const std::string& path, int error);

// What the program was given on descriptors 0 and 1.
struct StandardStreams {
    bool inputOpen = true;
    bool outputOpen = true;
};

// Notes which of descriptors 0 and 1 are open, then opens /dev/null on each
// of 0..2 that is closed, so that no file opened later can take one of them
// (and receive what is meant for standard output). Call first in main.
StandardStreams GuardStandardDescriptors();

// Turns the signals that a failed write raises into errors of the write
// itself: a reader that went away (SIGPIPE) and a file-size limit
// (SIGXFSZ) then fail the write with EPIPE or EFBIG, which the program
// reports as it reports a full disk, instead of ending it without a word
// and with a cut line or a half-written picture. Call first in main.
void ReportWriteSignalsAsErrors();

// Writes to standard output (after anything stdio holds for it); false with
// errno set when some of it could not be written.
bool WriteStandardOutput(const void* data, size_t size);

// Writes a whole file. A regular file (or none) at `path` is replaced only
// when every byte is in a temporary file beside it (which keeps the old
// file's permissions); on failure the old file stays as it was. A device or
// a pipe is written directly and never removed; a folder is an error.
bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string& error);

// A file of whole lines (JSON Lines), written as the run goes. Lines are
// kept in a buffer and written out whole, so the file never ends in a cut
// line, and whatever is in the buffer is written if the program is killed
// by SIGTERM, SIGINT or SIGHUP. When the file is not a regular file (a pipe,
// a terminal), or each line is asked for, each line is written as soon as
// it is complete. A regular file has one writer: Open fails, before the
// file is touched, while another run has it open (an advisory lock, held
// until Close).
class LineFile {
public:
    static constexpr size_t kMaxLine = 4096;

    LineFile() = default;
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;
    ~LineFile();

    enum class Writes { Buffered, EachLine };
    bool Open(const std::string& path, std::string& error, Writes writes = Writes::Buffered);
    bool IsOpen() const { return fd_ >= 0; }

    // Room for one line of at most kMaxLine bytes; Commit(n) ends the line
    // that was put there (n bytes, the last one '\n').
    char* LineSpace() { return buffer_ + committed_.load(std::memory_order_relaxed); }
    bool Commit(size_t bytes, std::string& error);
    // Adds whole lines of text (a longer text is written in pieces).
    bool Append(std::string_view text, std::string& error);

    // Writes what is buffered (the file stays open).
    bool Flush(std::string& error);

    // Writes what is buffered and closes the file.
    bool Close(std::string& error);

private:
    static void OnSignal(int signal);

    static constexpr size_t kBuffer = 64 * 1024;

    int fd_ = -1;
    bool eachLine_ = false;
    size_t offset_ = 0; // bytes of whole lines in the file
    std::string path_;
    std::atomic<size_t> committed_{0};
    char buffer_[kBuffer];
};
