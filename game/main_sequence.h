// The program's main sequence: start-up, the title, the scene, the frame
// loop, the game-over message and the credits.
#pragma once

// Runs the whole program once; returning means a normal end (exit code 0).
void GameMain();

void ShowTitle();
void ComposeScene();
void WriteCredits();
