// Kept records from the fuzzer. The first byte says what the rest is:
// even, a blob as the store keeps one, which unpacks to a text (and that
// text packs and unpacks to itself again) or is refused with one line;
// odd, a text, which packs and unpacks to itself byte for byte whatever it
// holds. Unpacking never grows past its limit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "hosts/common/record/record_packing.h"

namespace {

// Small enough that the fuzzer reaches the limit.
constexpr size_t kLimit = 1 << 16;

void RoundTrip(const std::string& text)
{
    const std::string packed = PackRecord(text);
    std::string back, error;
    if (!UnpackRecord(packed, back, error) || back != text) {
        Fail("a packed text does not come back as it was: " + error, text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return -1;
    }
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 1) {
        RoundTrip(rest);
        return 0;
    }
    std::string text, error;
    if (!UnpackRecord(rest, text, error, kLimit)) {
        if (error.empty() || error.find('\n') != std::string::npos) {
            Fail("a refused blob without a one-line reason", error);
        }
        return 0;
    }
    if (text.size() > kLimit) {
        Fail("an unpacked text past the limit", std::to_string(text.size()));
    }
    RoundTrip(text);
    return 0;
}
