// fontc: turns the character shapes drawn in platform/rom_font.txt into the
// model PC's shape table, pc::kRomFontShapes.
// Usage: fontc SOURCE.txt OUT.cpp
//
// The source holds codes 0 to 127 in order, each as a line "code N" (any
// words after N are a note) and 8 rows of 8 characters, "#" set and "."
// clear, top row first, leftmost pixel first. Empty lines and lines that
// begin with ";" are ignored. Codes 128 to 255 of the table are blank.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kDrawnCharacters = 128;
constexpr int kTableCharacters = 256;

struct Reader {
    std::ifstream in;
    std::string path;
    int lineNumber = 0;

    // The next line that is neither empty nor a comment; false at the end.
    bool Next(std::string& line)
    {
        while (std::getline(in, line)) {
            ++lineNumber;
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (!line.empty() && line[0] != ';') {
                return true;
            }
        }
        return false;
    }

    bool Fail(const std::string& message) const
    {
        std::fprintf(stderr, "fontc: %s:%d: %s\n", path.c_str(), lineNumber, message.c_str());
        return false;
    }
};

bool ParseCodeLine(const std::string& line, int& code)
{
    std::istringstream words(line);
    std::string keyword;
    std::string number;
    if (!(words >> keyword >> number) || keyword != "code" || number.size() > 3) {
        return false;
    }
    code = 0;
    for (char c : number) {
        if (c < '0' || c > '9') {
            return false;
        }
        code = code * 10 + (c - '0');
    }
    return true;
}

bool ReadShapes(Reader& reader, std::vector<unsigned>& table)
{
    std::string line;
    for (int expected = 0; expected < kDrawnCharacters; ++expected) {
        if (!reader.Next(line)) {
            return reader.Fail("the shapes end before code " + std::to_string(expected));
        }
        int code = -1;
        if (!ParseCodeLine(line, code)) {
            return reader.Fail("expected \"code " + std::to_string(expected) + "\"");
        }
        if (code != expected) {
            return reader.Fail("code " + std::to_string(code) + " where code " + std::to_string(expected) +
                               " comes next");
        }
        for (int row = 0; row < 8; ++row) {
            if (!reader.Next(line)) {
                return reader.Fail("code " + std::to_string(code) + " has fewer than 8 rows");
            }
            if (line.size() != 8 || line.find_first_not_of("#.") != std::string::npos) {
                return reader.Fail("a row is 8 characters of \"#\" and \".\"");
            }
            unsigned bits = 0;
            for (int column = 0; column < 8; ++column) {
                if (line[column] == '#') {
                    bits |= 0x80u >> column;
                }
            }
            table[code * 8 + row] = bits;
        }
    }
    if (reader.Next(line)) {
        return reader.Fail("nothing may follow code " + std::to_string(kDrawnCharacters - 1));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontc SOURCE.txt OUT.cpp\n");
        return 2;
    }
    Reader reader;
    reader.path = argv[1];
    reader.in.open(reader.path);
    if (!reader.in) {
        std::fprintf(stderr, "fontc: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned> table(kTableCharacters * 8, 0);
    if (!ReadShapes(reader, table)) {
        return 1;
    }

    std::ostringstream source;
    source << "// Made by fontc from platform/rom_font.txt; edit the shapes there.\n"
              "#include \"platform/rom_font.h\"\n\n"
              "namespace pc {\n\n"
              "const uint8_t kRomFontShapes[kRomFontCharacters * 8] = {\n";
    char byte[8];
    for (int code = 0; code < kTableCharacters; ++code) {
        source << "   ";
        for (int row = 0; row < 8; ++row) {
            std::snprintf(byte, sizeof byte, " 0x%02X,", table[code * 8 + row]);
            source << byte;
        }
        source << " // " << code << "\n";
    }
    source << "};\n\n} // namespace pc\n";

    std::ofstream out(argv[2], std::ios::binary);
    out << source.str();
    if (!out) {
        std::fprintf(stderr, "fontc: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
