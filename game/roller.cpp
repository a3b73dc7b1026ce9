// The roller.
#include "game/rules.h"

void TrySpawnRoller() {}
void UpdateRoller() {}
void CheckRollerContact() {}
