#include "hosts/window/terminal.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <string>

namespace {

// One character of the PC code page as UTF-8; control codes become spaces
// so that nothing on the screen can act on the terminal.
std::string CharacterText(uint8_t c)
{
    if (c >= 0x20 && c < 0x7F) {
        return std::string(1, static_cast<char>(c));
    }
    static const iconv_t converter = iconv_open("UTF-8", "CP437");
    if (c < 0x80 || converter == reinterpret_cast<iconv_t>(-1)) {
        return " ";
    }
    char in[1] = {static_cast<char>(c)};
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
        return " ";
    }
    return std::string(out, outPtr);
}

} // namespace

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
            row += CharacterText(m.textScreen[r * pc::kTextColumns + c].character);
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
