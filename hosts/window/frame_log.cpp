#include "hosts/window/frame_log.h"

#include <cerrno>
#include <cstring>

#include "hosts/common/output/output_file.h"
#include "hosts/common/output/state_json.h"

namespace {

// One line for the first failure of a file; false from then on.
bool Checked(bool ok, const std::string& path, bool& failed)
{
    if (!ok && !failed) {
        failed = true;
        std::fprintf(stderr, "brodenhaim: %s\n", WriteFailure(path, errno).c_str());
    }
    return !failed;
}

} // namespace

bool FrameLog::Open(const std::string& path, std::string& error)
{
    file_ = OpenOutputStreamFile(path, error);
    if (file_ == nullptr) {
        return false;
    }
    path_ = path;
    failed_ = false;
    return true;
}

bool FrameLog::Close()
{
    if (file_ != nullptr) {
        Checked(std::fclose(file_) == 0, path_, failed_);
        file_ = nullptr;
    }
    return !failed_;
}

void FrameLog::PictureShown(int64_t ns)
{
    shownNs_ = ns;
    ++pictures_;
}

void FrameLog::FrameEnded(uint32_t frame)
{
    if (file_ == nullptr) {
        return;
    }
    nlohmann::ordered_json line = GameStateJson(frame);
    line["shownNs"] = shownNs_;
    line["pictures"] = pictures_;
    const std::string text = line.dump() + "\n";
    Checked(std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fflush(file_) == 0, path_,
            failed_);
}
