#include "hosts/common/output/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hosts/common/command_line/excerpt.h"

namespace {

bool WriteAll(int fd, const char* data, size_t size, size_t* done = nullptr)
{
    const char* const start = data;
    if (done != nullptr) {
        *done = 0;
    }
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
        if (done != nullptr) {
            *done = static_cast<size_t>(data - start);
        }
    }
    return true;
}

bool CloseChecked(int fd)
{
    // After a failed close the descriptor is gone all the same (Linux).
    return ::close(fd) == 0 || errno == EINTR;
}

// Writes everything and closes `fd`; false with errno of the first failure.
bool WriteAndClose(int fd, const void* data, size_t size)
{
    const bool wrote = WriteAll(fd, static_cast<const char*>(data), size);
    const int error = errno;
    const bool closed = CloseChecked(fd);
    if (!wrote) {
        errno = error;
        return false;
    }
    return closed;
}

mode_t NewFileMode()
{
    static const mode_t mode = [] {
        mode_t mask = ::umask(0);
        ::umask(mask);
        return 0666 & ~mask;
    }();
    return mode;
}

// Writes into a fresh temporary file beside `target`, then renames it over
// the target.
bool ReplaceFile(const std::string& target, mode_t mode, const void* data, size_t size)
{
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    name.resize(std::min<size_t>(name.size(), 200)); // the temporary name must fit too
    std::string temp = dir + (dir.back() == '/' ? "." : "/.") + name + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    if (::fchmod(fd, mode) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    if (WriteAndClose(fd, data, size) && ::rename(temp.c_str(), target.c_str()) == 0) {
        return true;
    }
    const int error = errno;
    ::unlink(temp.c_str());
    errno = error;
    return false;
}

// A file that was not there: made in place, and removed again if it could
// not be written whole. One made meanwhile by someone else is replaced as
// any other.
bool CreateFile(const std::string& path, const void* data, size_t size)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        return errno == EEXIST && ReplaceFile(path, NewFileMode(), data, size);
    }
    if (WriteAndClose(fd, data, size)) {
        return true;
    }
    const int error = errno;
    ::unlink(path.c_str());
    errno = error;
    return false;
}

// A device, a pipe or a file reached through a dangling link: written in
// place, never removed.
bool WriteInPlace(const std::string& path, int flags, const void* data, size_t size)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | flags, 0666);
    if (fd < 0) {
        return false;
    }
    return WriteAndClose(fd, data, size);
}

// The line files a signal handler writes out (a run has two at the most).
std::atomic<LineFile*> signalledFiles[4];
constexpr int kFlushSignals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

std::string WriteFailure(const std::string& path, int error)
{
    return "cannot write " + Excerpt(path, kPathExcerptLength) + ": " + std::strerror(error);
}

StandardStreams GuardStandardDescriptors()
{
    StandardStreams streams;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        if (fd == 0) {
            streams.inputOpen = false;
        } else if (fd == 1) {
            streams.outputOpen = false;
        }
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    return streams;
}

void ReportWriteSignalsAsErrors()
{
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

bool WriteStandardOutput(const void* data, size_t size)
{
    if (std::fflush(stdout) != 0) {
        return false;
    }
    return WriteAll(STDOUT_FILENO, static_cast<const char*>(data), size);
}

namespace {

// Opens a file that is written as the run goes, empty: the descriptor, or
// -1 with a message; `regular` says whether it is a regular file.
int OpenOutputStream(const std::string& path, bool& regular, std::string& error)
{
    // Not truncated yet: another run may be writing the file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        error = WriteFailure(path, errno);
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    regular = S_ISREG(st.st_mode);
    if (!regular) {
        return fd;
    }
    // One writer a file: two runs writing one file would tear each other's
    // lines. The lock goes with the descriptor, so a run that ends in any
    // way lets the next one in.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? "cannot write " + Excerpt(path, kPathExcerptLength) + ": another run is writing it"
                                     : WriteFailure(path, errno);
        ::close(fd);
        return -1;
    }
    if (::ftruncate(fd, 0) != 0) {
        error = WriteFailure(path, errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string& error)
{
    if (path.empty() || path.find('\0') != std::string::npos) {
        error = WriteFailure(path, path.empty() ? ENOENT : EINVAL);
        return false;
    }
    struct stat st {};
    bool ok = false;
    if (::lstat(path.c_str(), &st) != 0) {
        ok = errno == ENOENT && CreateFile(path, data, size);
    } else if (S_ISLNK(st.st_mode)) {
        // The link stays; what it points to is replaced.
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) {
            ok = WriteInPlace(path, O_CREAT | O_TRUNC, data, size);
        } else {
            const std::string target = real;
            std::free(real);
            if (::stat(target.c_str(), &st) != 0) {
                ok = false;
            } else if (S_ISDIR(st.st_mode)) {
                errno = EISDIR;
            } else {
                ok = S_ISREG(st.st_mode) ? ReplaceFile(target, st.st_mode & 07777, data, size)
                                         : WriteInPlace(target, 0, data, size);
            }
        }
    } else if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
    } else if (S_ISREG(st.st_mode)) {
        ok = ReplaceFile(path, st.st_mode & 07777, data, size);
    } else {
        ok = WriteInPlace(path, 0, data, size);
    }
    if (!ok) {
        error = WriteFailure(path, errno);
    }
    return ok;
}

LineFile::~LineFile()
{
    if (fd_ >= 0) {
        std::string ignored;
        Close(ignored);
    }
}

bool LineFile::Open(const std::string& path, std::string& error, Writes writes)
{
    path_ = path;
    bool regular = false;
    fd_ = OpenOutputStream(path, regular, error);
    if (fd_ < 0) {
        return false;
    }
    eachLine_ = writes == Writes::EachLine || !regular;
    committed_ = 0;
    for (auto& slot : signalledFiles) {
        LineFile* none = nullptr;
        if (slot.compare_exchange_strong(none, this)) {
            break;
        }
    }
    static bool handlersInstalled = false;
    if (!handlersInstalled) {
        handlersInstalled = true;
        for (int signal : kFlushSignals) {
            struct sigaction old {};
            ::sigaction(signal, nullptr, &old);
            if (old.sa_handler == SIG_DFL) { // an ignored signal stays ignored
                struct sigaction action {};
                action.sa_handler = &LineFile::OnSignal;
                action.sa_flags = SA_RESETHAND;
                sigemptyset(&action.sa_mask);
                ::sigaction(signal, &action, nullptr);
            }
        }
    }
    return true;
}

void LineFile::OnSignal(int signal)
{
    const int savedErrno = errno;
    for (auto& slot : signalledFiles) {
        LineFile* file = slot.load();
        if (file != nullptr && file->fd_ >= 0) {
            WriteAll(file->fd_, file->buffer_, file->committed_.load());
        }
    }
    errno = savedErrno;
    // The handler is reset: the signal, delivered once this returns, ends
    // the program as it would have.
    ::raise(signal);
}

bool LineFile::Commit(size_t bytes, std::string& error)
{
    committed_.fetch_add(bytes, std::memory_order_release);
    if (eachLine_ || kBuffer - committed_.load(std::memory_order_relaxed) < kMaxLine) {
        return Flush(error);
    }
    return true;
}

bool LineFile::Append(std::string_view text, std::string& error)
{
    while (!text.empty()) {
        const size_t piece = std::min(text.size(), kMaxLine);
        std::memcpy(LineSpace(), text.data(), piece);
        if (!Commit(piece, error)) {
            return false;
        }
        text.remove_prefix(piece);
    }
    return true;
}

bool LineFile::Flush(std::string& error)
{
    // The signals wait while the buffer is written and emptied, so their
    // handler never writes a line twice.
    sigset_t block;
    sigset_t old;
    sigemptyset(&block);
    for (int signal : kFlushSignals) {
        sigaddset(&block, signal);
    }
    ::pthread_sigmask(SIG_BLOCK, &block, &old);
    const size_t size = committed_.load();
    size_t done = 0;
    const bool ok = WriteAll(fd_, buffer_, size, &done);
    const int writeError = errno;
    committed_ = 0;
    if (ok) {
        offset_ += size;
    } else if (!eachLine_) {
        // A full disk took part of a line: the file keeps whole lines only.
        size_t whole = done;
        while (whole > 0 && buffer_[whole - 1] != '\n') {
            --whole;
        }
        offset_ += whole;
        if (::ftruncate(fd_, static_cast<off_t>(offset_)) != 0) {
            // The error that matters is the one already seen.
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (!ok) {
        error = WriteFailure(path_, writeError);
    }
    return ok;
}

bool LineFile::Close(std::string& error)
{
    if (fd_ < 0) {
        return true;
    }
    bool ok = Flush(error);
    for (auto& slot : signalledFiles) {
        LineFile* self = this;
        slot.compare_exchange_strong(self, nullptr);
    }
    if (!CloseChecked(fd_) && ok) {
        error = WriteFailure(path_, errno);
        ok = false;
    }
    fd_ = -1;
    return ok;
}
