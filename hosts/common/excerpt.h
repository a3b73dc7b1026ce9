// Outside text quoted in a message: short, and every byte visible.
#pragma once

#include <string>
#include <string_view>

// At most `length` bytes of `text`, then "..." if there was more;
// bytes outside printable ASCII (a NUL, a control character, a byte of
// 128 or more) appear as \xHH, so a message is always one whole line.
inline constexpr size_t kExcerptLength = 40;
inline constexpr size_t kPathExcerptLength = 256; // a file name in a message
std::string Excerpt(std::string_view text, size_t length = kExcerptLength);
