// Bonus items.
#include "game/rules.h"

void TrySpawnBonus() {}
void AdvanceBonusItems() {}
void CheckBonusCatches() {}
void RetireBonusItems() {}
