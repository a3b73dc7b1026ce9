// The program's main sequence: start-up, the title, the scene, the frame
// loop, the game-over message and the credits.
#pragma once

// Runs the whole program once; returning means a normal end (pc::kExitNormal).
// Its steps, in their order:
void GameMain();

// Still in text mode: SetStartOfGame, the character shapes, the random
// seed, the two buffers, then PlacePlayer.
void PrepareGame();
// Energy full, the spare lives, the game not over.
void SetStartOfGame();
// The player and the banner where a game starts, the pointer on the player,
// the first walk picture and no shots.
void PlacePlayer();
// The title picture until a key.
void ShowTitle();
// The player at the pointer, the surfaces cleared, the scene composed into
// the background and SetUpPlay.
void BuildScene();
// The static scene drawn into the workBuffer.
void ComposeScene();
// The drop columns, the first drop, level 1, the roller's start and no
// bonus items.
void SetUpPlay();
// The game-over message until a key when the game is over, the buffers
// given back, text mode and the credits.
void EndGame();
void WriteCredits();
