/*
 * Decides whether a player name may be used: one walk over its UTF-8 refuses a bad character where
 * it stands, then the checks that need the whole name follow. The first rule broken gives the
 * reason returned.
 */
#include "server/names.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

std::string NameProblem(const std::string& name)
{
    if (name.empty()) {
        return "the name is empty";
    }
    // A code point takes at most 4 bytes, so more than 64 bytes cannot be 16 valid characters;
    // this also keeps the int32_t length below in range.
    if (name.size() > 4 * kMaxNameCharacters) {
        return "the name is longer than 16 characters";
    }
    int count = 0;
    int32_t i = 0;
    const int32_t length = static_cast<int32_t>(name.size());
    UChar32 first = 0, last = 0;
    while (i < length) {
        UChar32 c = 0;
        // Moves i past the sequence; malformed bytes give a negative c.
        U8_NEXT(name.data(), i, length, c);
        if (c < 0) {
            return "the name is not UTF-8";
        }
        const int8_t type = u_charType(c);
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_PRIVATE_USE_CHAR ||
            type == U_SURROGATE || type == U_UNASSIGNED || type == U_LINE_SEPARATOR ||
            type == U_PARAGRAPH_SEPARATOR) {
            return "the name holds a control or invisible character";
        }
        if (u_isUWhiteSpace(c) && c != ' ') {
            return "the name holds a space other than a plain one";
        }
        if (count == 0) {
            first = c;
        }
        last = c;
        ++count;
    }
    if (count > kMaxNameCharacters) {
        return "the name is longer than 16 characters";
    }
    if (first == ' ' || last == ' ') {
        return "the name starts or ends with a space";
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // A failure inside ICU refuses the name too.
    if (U_FAILURE(status) || !nfc->isNormalized(icu::UnicodeString::fromUTF8(name), status) || U_FAILURE(status)) {
        return "the name is not in Unicode normalisation form C";
    }
    return "";
}
