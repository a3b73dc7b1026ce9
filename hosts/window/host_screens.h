// What the window shows of its own, never drawn into the model's display:
// the paused picture.
#pragma once

#include "hosts/common/output/display_image.h"
#include "platform/machine.h"

// The display's picture, dimmed, with PAUSED across the middle in the
// machine's character shapes at twice their size.
RgbImage PausedPicture(const pc::Machine& machine);
