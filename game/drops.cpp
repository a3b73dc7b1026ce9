// Drops, catching and energy.
#include "game/rules.h"

#include "game/random.h"
#include "game/state.h"

void SpawnDrop()
{
    gameState.dropX = gameState.ColumnX[Random(7)];
    gameState.dropY = 44;
}

void UpdateDrop() {}
void CheckCatch() {}
void LoseEnergy() {}
