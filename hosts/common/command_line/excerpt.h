// Outside text quoted in a message: short, and every byte visible.
#pragma once

#include <string>
#include <string_view>

// At most `length` bytes of `text`, then "..." if there was more; a control
// byte (a NUL, a newline, DEL) appears as \xHH, so a message is always one
// whole line. Bytes of 128 and more (UTF-8 text) stay as they are.
inline constexpr size_t kExcerptLength = 40;
inline constexpr size_t kPathExcerptLength = 256; // a file name in a message
std::string Excerpt(std::string_view text, size_t length = kExcerptLength);
