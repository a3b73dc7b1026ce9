/*
 * Holds the game's single state record, zero in every field at start.
 */
#include "game/state.h"

GameState gameState = {};
