// Placeholder: a black title until the picture is drawn.
#include "assets/title.h"

namespace {
const uint8_t kBlankTitle[pc::kSurfaceBytes] = {};
}

const pc::Picture TitlePicture{kBlankTitle};
