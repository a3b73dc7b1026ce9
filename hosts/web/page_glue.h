// The web host's side of page_glue.js: what it hands to the page's script.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// The 320x200 picture, 4 bytes a pixel (R, G, B, 255), onto the canvas.
void web_show_picture(const uint8_t* rgba);
// Where the program is: "title", "play", "gameover" or "ended".
void web_set_phase(const char* phase);
// A frame has ended; the score and the spare lives after it (for what the
// page says to a screen reader), and `lostMs`, all the real time let go so
// far because the game was held up (so that a test can tell the pace from a
// stall).
void web_frame_ended(uint32_t frame, unsigned score, int lives, double lostMs);
// The program ends: its exit code, the text screen (80x25 cells of
// character and attribute), the cursor, the last game state and, for a
// replay that asked for it, the state after every frame.
void web_program_ended(int exitCode, const uint8_t* cells, int cursorRow, int cursorColumn,
                       const char* state, const char* trace);
// For a replay, before web_program_ended: its digest lines (see
// hosts/common/output/digest.h).
void web_digests(const char* lines);
// A game that reached play has ended, before web_program_ended: what its
// replay record needs (docs/hall-of-fame.md): the game's version, the input
// it read as a script (seed first), its score, level, frames, exit code,
// the state digest of its last frame and "FRAME DIGEST" lines every 500
// frames (digests as 16 hex digits).
void web_game_ended(const char* version, const char* input, unsigned score, unsigned level, uint32_t frames,
                    int exitCode, const char* lastState, const char* checkpoints);
// Whether the page asked for a replay as fast as it runs (?speed=max).
int web_flat_out();
// Whether the page asked for the state after every frame (?trace).
int web_trace();
// Whether this replay runs out of sight (the hall of fame proving the games
// of a file): it takes no input from the page and puts no picture on it,
// runs as fast as it can and ends, as a run cut short, after the most
// frames a replay may play (kMostReplayFrames).
int web_quiet();
// The program cannot start; the page shows why.
void web_fail(const char* message);
// The text of the script the page was asked to replay ("" for none).
size_t web_script_length();
void web_script_copy(char* buffer, size_t size);
// Sleeps until the page has had input for the program (a key, a click, a
// tap, or the page coming back into view); the page's event handlers run
// meanwhile.
void web_await_input();
// Wakes web_await_input once the handler that calls it has returned.
void web_input_arrived();
}
