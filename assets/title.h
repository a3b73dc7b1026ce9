// The full-screen title picture: 320x200, one palette index a byte, no key
// colour.
#pragma once

#include "platform/pc.h"

extern const pc::Picture TitlePicture;
