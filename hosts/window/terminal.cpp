#include "hosts/window/terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "hosts/common/output/code_page.h"

// Each character as the code page shows it, in UTF-8: codes below 32 are
// glyphs too, so nothing on the screen can act on the terminal.
void WriteTextScreenToTerminal(const pc::Machine& m)
{
    const int rows = m.cursorRow + (m.cursorColumn > 0 ? 1 : 0);
    if (m.videoMode != pc::kTextMode || rows == 0) {
        return;
    }
    std::string text;
    for (int r = 0; r < rows; ++r) {
        std::string row;
        int last = pc::kTextColumns - 1;
        while (last >= 0 && m.textScreen[r * pc::kTextColumns + last].character == ' ') {
            --last;
        }
        for (int c = 0; c <= last; ++c) {
            row += PcCharacterUtf8(m.textScreen[r * pc::kTextColumns + c].character);
        }
        text += row + "\n";
    }
    const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        return;
    }
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(tty, text.data() + done, text.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    close(tty);
}
