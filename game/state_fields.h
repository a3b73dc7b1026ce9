// Every field of GameState in its order, for what shows the state field by
// field: the state lines, the digests and the DOS test program's log.
//
// GAME_STATE_FIELDS(FIELD, ARRAY) expands FIELD(member) for each number and
// ARRAY(member, key) for the one array, the seven drop columns, whose key in
// state lines is `key`. A field added to GameState goes here too, in its
// place: the checks at the end of this file fail to compile until it does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/state.h"

#define GAME_STATE_FIELDS(FIELD, ARRAY)                                                                 \
    FIELD(playerX) FIELD(playerY) FIELD(lastKey) FIELD(mouseX) FIELD(mouseButtons) FIELD(walkFrame)     \
    FIELD(bannerX) FIELD(bannerY) FIELD(dropX) FIELD(dropY) FIELD(level)                                \
    ARRAY(columnX, "ColumnX")                                                                           \
    FIELD(score) FIELD(catchCount) FIELD(drinkFrame) FIELD(energy) FIELD(lives) FIELD(gameOver)         \
    FIELD(leftShotActive) FIELD(rightShotActive) FIELD(leftShotX) FIELD(rightShotX) FIELD(rollerRoll)   \
    FIELD(rollerX) FIELD(rollerY) FIELD(rollerDirection) FIELD(rollerActive) FIELD(rollerFrame)         \
    FIELD(rollerTick) FIELD(bonusRoll) FIELD(bonusKind) FIELD(heartX) FIELD(heartY) FIELD(signX)        \
    FIELD(signY) FIELD(bonusActive) FIELD(heartActive) FIELD(signActive) FIELD(magicActive)             \
    FIELD(magicX) FIELD(magicY)

namespace stateFields {

template <typename T>
struct Element {
    using Type = T;
    static constexpr size_t kCount = 1;
};
template <typename T, size_t N>
struct Element<T[N]> {
    using Type = T;
    static constexpr size_t kCount = N;
};

template <typename T>
constexpr size_t kValues = Element<T>::kCount;

constexpr size_t AlignUp(size_t at, size_t alignment)
{
    return (at + alignment - 1) / alignment * alignment;
}

// Converts to anything but an array: GameState{AnyValue{}, ...} takes one
// for each number, seven for the columns.
struct AnyValue {
    template <typename T>
    constexpr operator T() const
    {
        return T{};
    }
};

// How many numbers GameState's brace initialiser takes.
template <typename T, typename... Given>
constexpr size_t NumbersOf()
{
    if constexpr (requires { T{Given{}..., AnyValue{}}; }) {
        return NumbersOf<T, Given..., AnyValue>();
    } else {
        return sizeof...(Given);
    }
}

// The layout both the host and the DOS build give GameState: each field at
// the next multiple of its numbers' size, the whole a multiple of the widest.
constexpr size_t NaturalBytes()
{
    size_t at = 0;
    size_t widest = 1;
#define STATE_FIELDS_PLACE(member, ...)                                                   \
    {                                                                                     \
        using E = Element<decltype(GameState::member)>;                                   \
        at = AlignUp(at, sizeof(typename E::Type)) + sizeof(typename E::Type) * E::kCount; \
        widest = sizeof(typename E::Type) > widest ? sizeof(typename E::Type) : widest;   \
    }
    GAME_STATE_FIELDS(STATE_FIELDS_PLACE, STATE_FIELDS_PLACE)
#undef STATE_FIELDS_PLACE
    return AlignUp(at, widest);
}

// True when the list names the fields in their order in the record.
constexpr bool InRecordOrder()
{
    constexpr size_t offsets[] = {
#define STATE_FIELDS_OFFSET(member, ...) offsetof(GameState, member),
        GAME_STATE_FIELDS(STATE_FIELDS_OFFSET, STATE_FIELDS_OFFSET)
#undef STATE_FIELDS_OFFSET
    };
    for (size_t i = 1; i < sizeof offsets / sizeof offsets[0]; ++i) {
        if (offsets[i] <= offsets[i - 1]) {
            return false;
        }
    }
    return true;
}

} // namespace stateFields

// The numbers of a state: one a field, seven for the columns.
constexpr size_t kStateFieldCount = 0
#define STATE_FIELDS_COUNT(member, ...) +stateFields::kValues<decltype(GameState::member)>
    GAME_STATE_FIELDS(STATE_FIELDS_COUNT, STATE_FIELDS_COUNT)
#undef STATE_FIELDS_COUNT
    ;

// The bytes of GameState as a log holds them.
constexpr size_t kStateBytes = stateFields::NaturalBytes();

static_assert(stateFields::NumbersOf<GameState>() == kStateFieldCount,
              "GAME_STATE_FIELDS must name every field of GameState");
static_assert(stateFields::InRecordOrder(), "GAME_STATE_FIELDS must name the fields in GameState's order");
static_assert(sizeof(GameState) == kStateBytes, "GameState must have the layout of its field list");
