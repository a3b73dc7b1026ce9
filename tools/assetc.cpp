// assetc: turns the picture sources in assets/art into constant arrays.
// Usage: assetc OUT.h OUT.cpp SOURCE...
// Each source (NAME.png or NAME.grid) becomes `extern const pc::FarBytes kNAME`
// with kNAMEWidth and kNAMEHeight.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/picture_io.h"

// Both outputs are built in memory and written only after every source has loaded, so a picture
// that fails to load leaves the old files as they were. Returns 2 for a bad command line and 1 for
// a failed load or write.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: assetc OUT.h OUT.cpp SOURCE...\n");
        return 2;
    }
    std::ostringstream header;
    std::ostringstream source;
    header << "// Made by assetc from assets/art; edit the sources there.\n"
              "#pragma once\n\n#include <cstdint>\n\n#include \"platform/pc.h\"\n\n";
    source << "// Made by assetc from assets/art; edit the sources there.\n"
              "#include \"assets/pictures.h\"\n\nnamespace {\n\n";
    // Kept apart from the byte arrays, which go inside the unnamed namespace; these objects must
    // follow its end to match the header's extern declarations.
    std::ostringstream definitions;
    for (int i = 3; i < argc; ++i) {
        std::string path = argv[i];
        IndexedPicture picture;
        std::string error;
        if (!LoadPicture(path, picture, error)) {
            std::fprintf(stderr, "assetc: %s\n", error.c_str());
            return 1;
        }
        // The stem becomes part of C++ names: art/Logo.png gives kLogo, kLogoWidth and kLogoBytes.
        // It must therefore suit an identifier, and two sources sharing a stem would define the
        // same names twice.
        std::string name = std::filesystem::path(path).stem().string();
        header << "constexpr uint16_t k" << name << "Width = " << picture.width << ";\n"
               << "constexpr uint16_t k" << name << "Height = " << picture.height << ";\n"
               << "extern const pc::FarBytes k" << name << ";\n\n";
        source << "PC_FAR_DATA const uint8_t k" << name << "Bytes[" << picture.pixels.size() << "] = {";
        for (size_t p = 0; p < picture.pixels.size(); ++p) {
            // Breaks the line before values 0, 24, 48 and so on, whatever the picture's width. The
            // cast makes a byte print as a number, not a character.
            source << (p % 24 == 0 ? "\n    " : " ") << static_cast<int>(picture.pixels[p]) << ",";
        }
        source << "\n};\n\n";
        definitions << "const pc::FarBytes k" << name << "{k" << name << "Bytes};\n";
    }
    source << "} // namespace\n\n" << definitions.str();
    // Leaving an identical file alone keeps its modification time, so a timestamp-based build need
    // not recompile what includes it. A file that cannot be opened for reading counts as changed.
    auto writeIfChanged = [](const std::string& path, const std::string& text) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream old;
        old << in.rdbuf();
        if (in && old.str() == text) {
            return true;
        }
        std::ofstream out(path, std::ios::binary);
        out << text;
        return static_cast<bool>(out);
    };
    if (!writeIfChanged(argv[1], header.str()) || !writeIfChanged(argv[2], source.str())) {
        std::fprintf(stderr, "assetc: cannot write the output\n");
        return 1;
    }
    return 0;
}
