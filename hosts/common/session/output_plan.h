// The outputs of a run, checked before any of them is made: a run that is
// refused leaves every file as it was.
#pragma once

#include <string>
#include <vector>

struct PlannedOutput {
    enum class Kind { File, Folder };
    std::string option; // as the user wrote it: "--state"
    std::string path;
    Kind kind = Kind::File;
};

struct PlannedInput {
    std::string option; // "--script"
    std::string path;
};

// Checks that every output can be made (a file's folder exists and may be
// written, a folder is one or can be made in one that may be written) and
// that no two outputs name one file and no output names an input. Files
// that exist are compared by device and inode, others by their resolved
// path; a device or a pipe (a terminal, /dev/null) may take several. Returns 0, or the exit code
// with a one-line message: a clash is a bad command line, an output that
// cannot be made an output failure. Writes nothing.
int CheckOutputs(const std::vector<PlannedOutput>& outputs, const std::vector<PlannedInput>& inputs,
                 std::string& error);
