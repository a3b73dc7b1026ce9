// The full-screen title picture: 320x200, one palette index a byte, no key
// colour. Its source is assets/art/TitlePicture.png.
#pragma once

#include "assets/pictures.h"
