/*
 * Copies the start of a text byte by byte, replacing control bytes by their two hex digits, so a
 * newline becomes \x0A, and marks a cut with dots.
 */
#include "hosts/common/command_line/excerpt.h"

std::string Excerpt(std::string_view text, size_t length)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    const std::string_view shown = text.substr(0, length);
    for (unsigned char c : shown) {
        if (c >= ' ' && c != 127) {
            out.push_back(static_cast<char>(c));
        } else {
            out += "\\x";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    if (shown.size() < text.size()) {
        out += "...";
    }
    return out;
}
