/*
 * Answers, before a run creates anything, whether its outputs can be made and whether two of them
 * clash. CheckOutputs gives each path an Identity and compares it with the outputs before it and
 * with the inputs, then probes each output through CheckFile or CheckFolder. Both probes rest on
 * stat and access, and where nothing exists yet they turn to the folder that would have to hold
 * the new entry. The first refusal ends the check and leaves its message in error.
 */
#include "hosts/common/session/output_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "hosts/common/command_line/excerpt.h"
#include "hosts/common/exit_codes.h"
#include "hosts/common/output/output_file.h"

namespace {

namespace fs = std::filesystem;

// The folder a new file at `path` would be made in.
std::string FolderOf(const std::string& path)
{
    // "out/a.txt" gives "out", "/a.txt" gives "/" and a bare "a.txt" gives ".".
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// 0 when `folder` is a folder this process may make files in, else errno.
int FolderRefusal(const std::string& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        return errno;
    }
    if (!S_ISDIR(st.st_mode)) {
        return ENOTDIR;
    }
    // Making an entry in a folder takes search permission as well as write permission.
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

bool CheckFile(const std::string& path, std::string& error)
{
    struct stat st {};
    int refusal = 0;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            refusal = EISDIR;
        } else if (::access(path.c_str(), W_OK) != 0) {
            refusal = errno;
        }
    } else if (errno == ENOENT) {
        // A missing file is no refusal by itself; its folder decides. If that folder is missing
        // too, the answer is ENOENT, as folders are made only for a Folder output.
        refusal = FolderRefusal(FolderOf(path));
    } else {
        refusal = errno;
    }
    if (refusal != 0) {
        error = WriteFailure(path, refusal);
    }
    return refusal == 0;
}

bool CheckFolder(const std::string& path, std::string& error)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            error = "cannot make the folder " + Excerpt(path, kPathExcerptLength) + ": " + std::strerror(ENOTDIR);
            return false;
        }
        if (::access(path.c_str(), W_OK | X_OK) != 0) {
            error = WriteFailure(path, errno);
            return false;
        }
        return true;
    }
    // The folders are made from the first one that is there.
    std::string existing = path;
    int refusal = errno;
    // Climbs while the answer is ENOENT: with only "a" there, "a/b/c" tries "a/b", then "a", and
    // stops. FolderOf gives "/" and "." back unchanged, so without the two tests the loop might
    // not end.
    while (refusal == ENOENT && existing != "/" && existing != ".") {
        existing = FolderOf(existing);
        refusal = FolderRefusal(existing);
    }
    if (refusal != 0) {
        error = "cannot make the folder " + Excerpt(path, kPathExcerptLength) + ": " + std::strerror(refusal);
        return false;
    }
    return true;
}

// What a path is: its device and inode where it exists, else the path
// with every link and ".." resolved.
struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string resolved;
    bool stream = false; // a device or a pipe: written in place, never replaced

    bool operator==(const Identity& o) const
    {
        // Two hard links to one file are equal here, and a path that exists never equals one that
        // does not.
        return exists == o.exists && (exists ? device == o.device && inode == o.inode : resolved == o.resolved);
    }
};

Identity IdentityOf(const std::string& path)
{
    Identity id;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
        id.stream = !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
        return id;
    }
    std::error_code ec;
    // weakly_canonical resolves the part that exists and keeps the rest, so with a folder "out" in
    // place, "out/x" and "out/../out/x" come out the same.
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
    id.resolved = ec ? path : resolved.lexically_normal().string();
    return id;
}

} // namespace

int CheckOutputs(const std::vector<PlannedOutput>& outputs, const std::vector<PlannedInput>& inputs,
                 std::string& error)
{
    std::vector<Identity> seen;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const PlannedOutput& out = outputs[i];
        const Identity id = IdentityOf(out.path);
        // Pushed before the stream test, so that seen[j] stays in step with outputs[j].
        seen.push_back(id);
        if (id.stream) {
            continue; // lines to a terminal or a pipe cost no file
        }
        for (size_t j = 0; j < i; ++j) {
            if (seen[j] == id) {
                error = outputs[j].option + " and " + out.option + " name one file, " +
                        Excerpt(out.path, kPathExcerptLength) + "; give each output a file of its own";
                return kExitBadInput;
            }
        }
        for (const PlannedInput& in : inputs) {
            // An empty path is an option that was not given.
            if (!in.path.empty() && IdentityOf(in.path) == id) {
                error = out.option + " names the " + in.option + " file " + Excerpt(out.path, kPathExcerptLength) +
                        ", which it would overwrite";
                return kExitBadInput;
            }
        }
    }
    // A second pass, so that any clash is reported as a bad command line before an unwritable
    // output is. Streams, passed over above, are probed here as well.
    for (const PlannedOutput& out : outputs) {
        const bool usable = out.kind == PlannedOutput::Kind::Folder ? CheckFolder(out.path, error)
                                                                   : CheckFile(out.path, error);
        if (!usable) {
            return kExitOutputFailed;
        }
    }
    return 0;
}
