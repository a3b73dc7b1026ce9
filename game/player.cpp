// Player control and shots.
#include "game/rules.h"

void MovePlayer() {}
void HandleThrow() {}
void AdvanceShots() {}
void CheckShotHits() {}
