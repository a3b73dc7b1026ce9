// How the store keeps a replay record in its database: packed, and given
// back as exactly the text it was. Only the store reads these bytes; the
// record everyone else sees (a file, the page, the board server) is the text.
//
// Three packings, told apart by their first byte:
//   - the column form ('C'): the record's fields in binary, the script as
//     one stream per kind of value (frame steps, commands, pointer steps,
//     keys), deflated (zlib). A game's input is many small numbers of a few
//     kinds, which deflate codes far better side by side than interleaved
//     in text.
//   - the plain form ('T'): the text deflated as it is, for a text that the
//     column form would not give back byte for byte.
//   - schema 1's form (a bare zlib stream): the text with each script
//     line's frame written as the frames since the line before, deflated.
//     Read, never written: stores of schema 1 hold it.
// The layout is written down in docs/hall-of-fame.md.
#pragma once

#include <string>

#include "hosts/common/record/replay_record.h"

// The record's text packed in the column form, or in the plain form when it
// is not a record that the column form gives back byte for byte.
std::string PackRecord(const std::string& text);

// The text back from either packing, exactly; false with a one-line reason
// for data that is damaged, cut short, followed by anything, or that would
// grow past `limit` bytes.
bool UnpackRecord(const std::string& data, std::string& text, std::string& error, size_t limit = kMaxRecordBytes);

// True when `data` is in the column form.
bool IsColumnPacked(const std::string& data);
