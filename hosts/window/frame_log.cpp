#include "hosts/window/frame_log.h"

#include <cerrno>
#include <cstring>

#include "hosts/common/state_json.h"

bool FrameLog::Open(const std::string& path, std::string& error)
{
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void FrameLog::Close()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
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
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
}
