// The rule steps that the frame loop calls, grouped by what they govern.
#pragma once

// Drops, catching and energy
void SpawnDrop();
void UpdateDrop();
void CheckCatch();
void LoseEnergy();

// Player control and shots
void MovePlayer();
void HandleThrow();
void AdvanceShots();
void CheckShotHits();

// The roller
void TrySpawnRoller();
void UpdateRoller();
void CheckRollerContact();

// Bonus items
void TrySpawnBonus();
void AdvanceBonusItems();
void CheckBonusCatches();
void RetireBonusItems();
