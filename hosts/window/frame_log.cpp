/*
 * Each finished frame becomes one line: the game state with the latest picture's time and the
 * pictures counted since FrameStarted. A frame without a picture repeats the earlier time.
 */
#include "hosts/window/frame_log.h"

#include "hosts/common/output/state_json.h"

void FrameLog::PictureShown(int64_t ns)
{
    shownNs_ = ns;
    ++pictures_;
}

void FrameLog::FrameEnded(uint32_t frame)
{
    if (!file_.IsOpen() || file_.Failed()) {
        return;
    }
    nlohmann::ordered_json line = GameStateJson(frame);
    line["shownNs"] = shownNs_;
    line["pictures"] = pictures_;
    file_.Write(line.dump() + "\n");
}
