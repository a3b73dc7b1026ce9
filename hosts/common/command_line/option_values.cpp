#include "hosts/common/command_line/option_values.h"

#include <cerrno>
#include <cstdlib>

#include "hosts/common/command_line/decimal.h"

namespace {

bool AllDigits(const std::string& text)
{
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return !text.empty();
}

} // namespace

bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t& out)
{
    int64_t value = 0;
    if (!ParseDecimal(text, 0, static_cast<int64_t>(max), value)) {
        return false;
    }
    out = static_cast<uint64_t>(value);
    return true;
}

bool ParsePositiveReal(const std::string& text, double& out)
{
    // Digits with at most one point: strtod alone would also take hex,
    // exponents, "inf" and the locale's own decimal mark.
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    if (text.size() > 32 || (whole.empty() && fraction.empty()) || (!whole.empty() && !AllDigits(whole)) ||
        (point != std::string::npos && !fraction.empty() && !AllDigits(fraction))) {
        return false;
    }
    // The program keeps the C locale, so the point is the decimal mark.
    const double value = std::strtod(text.c_str(), nullptr);
    if (!(value > 0.0) || value > 1000.0) {
        return false;
    }
    out = value;
    return true;
}

bool ParseSeedValue(const std::string& text, uint32_t& out, std::string& error)
{
    uint64_t n = 0;
    if (!ParseUnsigned(text, 4294967295ull, n)) {
        error = "--seed: '" + Excerpt(text) + "' is not a number from 0 to 4294967295";
        return false;
    }
    out = static_cast<uint32_t>(n);
    return true;
}
