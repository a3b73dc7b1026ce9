// What the model PC (platform/machine.cpp) and its display backend give each
// other. The backend is chosen when a program is built, by the pc_inline.h
// that platform/pc.h includes, and holds what the program draws and the
// colours it sets: the services of pc.h that draw (ZeroSurface,
// MoveSurface, MovePicture), those that write the DAC (OutPort,
// OutPortBytes, OutDacEntries), display memory and the bytes of heap
// blocks. There are two:
//   platform/modern/pixels.cpp  every byte kept, as on the PC: the hosts
//                                that show the game and the test programs;
//   platform/null/pixels.cpp    nothing drawn is kept: the verifier, which
//                                needs only the rules' state.
// Everything else (clock, keys, mouse, heap accounting and its runtime
// error, the text screen, the frame marks) is machine.cpp's, the same in
// both. A backend's services keep every effect on it: each counts as a call
// that breaks polling, a copy into display memory tells the host.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

// Any service but the two that detect polling breaks a polling run
// (machine.cpp).
void NoteOtherCall();

// The backend's: display memory as at power-on and after a mode set (all 0).
void ClearDisplayMemory();
// The storage of a heap block of `bytes` bytes, its first byte the block's
// address. Blocks are told apart by it; what more it holds is the backend's.
std::vector<uint8_t> BlockBytes(uint32_t bytes);

} // namespace pc
