// What the program wrote on the text screen, for the terminal that started
// it.
#pragma once

#include "platform/machine.h"

// Writes the text screen's rows above the cursor (the rows the program
// wrote), right-trimmed, to the controlling terminal, not to standard
// output: redirecting the output does not capture them. Without a
// terminal, or outside the text mode, nothing is written.
void WriteTextScreenToTerminal(const pc::Machine& machine);
