#include "render/panel.h"

#include "platform/input.h"
#include "platform/pstring.h"
#include "render/surfaces.h"
#include "render/text.h"

// Placeholder until the panel is drawn.
void DrawStatusPanel(int16_t, int16_t) {}

void ShowGameOver()
{
    DrawText(MakePString("GAME OVER!"), 115, 100);
    CopySurface(WorkBuffer, Screen);
    AwaitKeyAndFlush();
}
