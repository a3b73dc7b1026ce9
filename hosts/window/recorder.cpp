/*
 * Writes a game's seed and input as lines of text to the file that Open creates. While no file is
 * open, Write drops its line, so the recording methods may be called at any time. The first
 * failure is printed and remembered until the next successful Open, and Close returns false for
 * it.
 */
#include "hosts/window/recorder.h"

#include <cerrno>
#include <cstring>

#include "hosts/common/output/output_file.h"

Recorder::~Recorder()
{
    Close();
}

bool Recorder::Open(const std::string& path, std::string& error)
{
    Close();
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) {
        error = WriteFailure(path, errno);
        return false;
    }
    path_ = path;
    failed_ = false;
    return true;
}

bool Recorder::Close()
{
    if (file_ != nullptr) {
        if (std::fclose(file_) != 0) {
            Report();
        }
        // Cleared so that a second Close, such as the destructor's, does not close the file again.
        file_ = nullptr;
    }
    return !failed_;
}

void Recorder::Report()
{
    if (!failed_) {
        failed_ = true;
        std::fprintf(stderr, "brodenhaim: %s\n", WriteFailure(path_, errno).c_str());
    }
}

void Recorder::Seed(uint32_t seed)
{
    Write("seed " + std::to_string(seed));
}

void Recorder::Mouse(uint32_t frame, uint16_t x)
{
    Write(std::to_string(frame) + " mouse " + std::to_string(x));
}

void Recorder::Buttons(uint32_t frame, uint16_t buttons)
{
    Write(std::to_string(frame) + " buttons " + ButtonsName(buttons));
}

void Recorder::Keys(uint32_t frame, const std::vector<KeyStroke>& keys)
{
    if (keys.empty()) {
        return;
    }
    std::string line = std::to_string(frame) + " key";
    for (const KeyStroke& key : keys) {
        line += ' ';
        line += KeyStrokeName(key);
    }
    Write(line);
}

void Recorder::Write(const std::string& line)
{
    if (file_ == nullptr) {
        return;
    }
    // Flushed line by line, so a program that ends abruptly loses no line already written.
    if (std::fputs(line.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF || std::fflush(file_) != 0) {
        Report();
    }
}
