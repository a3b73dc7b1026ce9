// The boards and their rules: what a submitted game must be to be kept on
// `ranked` (a seed the server issued with a token), `open` (any seed) and
// `daily` (the day's seed), the tokens, and the day's seed. Each answer is
// an HTTP status with its JSON body; the routes (http_routes.cpp) only
// parse and pass on.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "server/storage.h"
#include "server/verifier_pool.h"

struct BoardRules {
    std::set<std::string> gameVersions;       // the versions this server verifies
    int64_t tokenLifetimeMs = 24ll * 3600 * 1000;
    // A ranked game's frames at 70.086 a second against the time since its
    // token was issued: at least kSoonest of the frames' time, at most
    // kLatest times it plus the slack (the title, the pauses of the drink
    // and of a held throw, the game-over message, the name, the upload).
    static constexpr int64_t kSoonestPercent = 98;
    static constexpr int64_t kLatestPercent = 160;
    int64_t latestSlackMs = 10 * 60 * 1000;
};

// The reason given with a 503 when the storage failed a call. (Its length,
// a multiple of 16, keeps the compiler's pieces of it whole in the binary.)
constexpr const char* kStorageUnavailable = "the board's storage cannot be reached; try again";

struct Answer {
    int status = 200;
    nlohmann::json body;
};

// The boards a game can be submitted to.
bool IsBoardName(const std::string& name);

class Boards {
public:
    Boards(Storage& storage, VerifierPool& verifiers, BoardRules rules)
        : storage_(storage), verifiers_(verifiers), rules_(std::move(rules)) {}

    // Makes the daily secret at first start; false with a reason when the
    // storage cannot.
    bool Start(std::string& error);

    Answer Submit(const nlohmann::json& request);
    Answer IssueToken(const nlohmann::json& request);
    Answer Board(const BoardQuery& query);
    Answer Game(int64_t id);
    // The script of a game: 200 with the text in `script`, or an error answer.
    Answer Script(int64_t id, std::string& script);
    Answer Daily();

    // The day's seed (UTC, "YYYY-MM-DD").
    uint32_t DailySeed(const std::string& day) const;

private:
    Answer Refuse(int status, const std::string& reason) const;
    Answer StorageFailed(const std::string& error) const;
    Answer Mismatch(const std::string& board, const std::string& name, const std::string& reason);

    Storage& storage_;
    VerifierPool& verifiers_;
    BoardRules rules_;
    std::string dailySecret_;
};

// The JSON of an answer's body; text that is not UTF-8 is replaced, never
// an exception.
std::string AnswerText(const nlohmann::json& body);
