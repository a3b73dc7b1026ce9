/*
 * Decides what becomes of submitted games, issues tokens and reads the boards back, giving each
 * answer as an HTTP status with JSON. Submit refuses whatever it can without a replay, then has
 * the verifier pool replay the record, compares the two and stores the replay's score and level.
 * Start must succeed before daily seeds are used, because DailySeed is keyed with the secret that
 * Start loads. Storage errors are logged in full while the client gets one fixed text.
 */
#include "server/boards.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "platform/pc.h"
#include "server/clock.h"
#include "server/log.h"
#include "server/names.h"
#include "hosts/common/record/replay_record.h"
#include "server/strict_json.h"

namespace {

constexpr int64_t kFrameRateMilli = 70086; // frames a second, in thousandths

// Gives kStateFieldCount, one past the last index, for a name not in the table. The std::string
// makes this a comparison of text, not of pointers.
size_t FieldIndex(const char* name)
{
    for (size_t i = 0; i < kStateFieldCount; ++i) {
        if (std::string(kStateFieldNames[i]) == name) {
            return i;
        }
    }
    return kStateFieldCount;
}

// Two lower-case digits a byte, high half first: 0xA7 becomes "a7", and 16 bytes become 32
// characters.
std::string Hex(const unsigned char* bytes, size_t size)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// IssueToken stores a token under this hash and Submit looks it up by the same one. A change here
// leaves tokens already issued impossible to find.
std::string Sha256Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
    return Hex(digest, size);
}

bool RandomBytes(unsigned char* into, int size)
{
    return RAND_bytes(into, size) == 1;
}

nlohmann::json GameJson(const GameRow& g, int64_t rank)
{
    nlohmann::json j = {{"id", g.id},           {"board", g.board},   {"name", g.name},
                        {"score", g.score},     {"level", g.level},   {"frames", g.frames},
                        {"seed", g.seed},       {"rank", rank},       {"game_version", g.gameVersion},
                        {"format_version", g.formatVersion},          {"submitted_ms", g.submittedMs}};
    // Games off the daily board have an empty day, and their JSON then has no such key.
    if (!g.day.empty()) {
        j["day"] = g.day;
    }
    return j;
}

// The milliseconds of `frames` frames of play.
int64_t FramesMs(uint32_t frames)
{
    // One 1000 turns seconds into milliseconds, the other cancels the thousandths in the rate:
    // 4206 frames give 60011 ms. The widening comes first because in 32 bits the product would
    // overflow from 4295 frames on.
    return int64_t{frames} * 1000 * 1000 / kFrameRateMilli;
}

} // namespace

std::string AnswerText(const nlohmann::json& body)
{
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Submit gives only ranked and daily a rule for the seed. A name added here alone would be
// accepted on the same terms as open.
bool IsBoardName(const std::string& name)
{
    return name == "ranked" || name == "open" || name == "daily";
}

bool Boards::Start(std::string& error)
{
    unsigned char fresh[32];
    if (!RandomBytes(fresh, sizeof fresh)) {
        error = "no random bytes for the daily secret";
        return false;
    }
    // The fresh bytes are drawn at every start but are only offered to the storage. The secret in
    // use is what the call puts in dailySecret_.
    return storage_.Secret("daily", std::string(reinterpret_cast<char*>(fresh), sizeof fresh), dailySecret_, error);
}

uint32_t Boards::DailySeed(const std::string& day) const
{
    // The exact text is part of the seed: changing it, or the secret, changes every day's seed,
    // and daily games already under way would be refused.
    const std::string message = "brodenhaim daily seed " + day;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), dailySecret_.data(), static_cast<int>(dailySecret_.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &size);
    // The first four bytes of the MAC, highest first: 12 34 56 78 in hex give 0x12345678.
    return uint32_t{mac[0]} << 24 | uint32_t{mac[1]} << 16 | uint32_t{mac[2]} << 8 | uint32_t{mac[3]};
}

Answer Boards::Refuse(int status, const std::string& reason) const
{
    return {status, {{"error", reason}}};
}

Answer Boards::StorageFailed(const std::string& error) const
{
    LogLine("storage: " + error);
    return Refuse(503, kStorageUnavailable);
}

// For a record that contradicts its own replay, kept apart from ordinary refusals by a stored
// note. Failing to store the note is only logged, and the client still gets the 400.
Answer Boards::Mismatch(const std::string& board, const std::string& name, const std::string& reason)
{
    std::string error;
    if (!storage_.AddMismatch(board, name, reason, NowMs(), error)) {
        LogLine("storage: " + error);
    }
    LogLine("mismatch on " + board + ": " + reason);
    return Refuse(400, reason);
}

Answer Boards::Submit(const nlohmann::json& request)
{
    using T = nlohmann::json::value_t;
    std::string error;
    // The token is optional at this point because whether it is needed depends on the board, which
    // is checked below.
    if (!CheckFields(request,
                     {{"board", T::string, true},
                      {"name", T::string, true},
                      {"record", T::string, true},
                      {"token", T::string, false},
                      {"score", T::number_unsigned, false}},
                     error)) {
        return Refuse(400, error);
    }
    const std::string board = request["board"];
    const std::string name = request["name"];
    const std::string& text = request["record"].get_ref<const std::string&>();
    if (!IsBoardName(board)) {
        return Refuse(400, "no board of that name (ranked, open, daily)");
    }
    if (const std::string problem = NameProblem(name); !problem.empty()) {
        return Refuse(400, problem);
    }
    // Refuses both wrong pairings at once: a ranked game without a token, and a token on another
    // board.
    if (request.contains("token") != (board == "ranked")) {
        return Refuse(400, board == "ranked" ? "a ranked game needs its token" : "only a ranked game has a token");
    }
    ReplayRecord record;
    if (!ParseReplayRecord(text, record, error)) {
        return Refuse(400, error);
    }
    if (rules_.gameVersions.count(record.gameVersion) == 0) {
        return Refuse(400, "unknown game version " + record.gameVersion.substr(0, 32));
    }
    // Checkpoints are matched by frame further down, so record and replay have to take them at the
    // same interval.
    if (record.digestEvery != verifiers_.Settings().digestEvery) {
        return Refuse(400, "the record's digest interval is not " + std::to_string(verifiers_.Settings().digestEvery));
    }
    const uint32_t seed = *record.script.seed;
    // Read once, so that the expiry, the daily dates, the elapsed time and the stored submission
    // time all rest on the same moment, however long the verification takes.
    const int64_t now = NowMs();

    // What the board asks of the seed, before any game is played.
    std::string day;
    std::string tokenHash;
    std::optional<TokenRow> token;
    if (board == "ranked") {
        tokenHash = Sha256Hex(request["token"].get<std::string>());
        if (!storage_.Token(tokenHash, token, error)) {
            return StorageFailed(error);
        }
        if (!token) {
            return Refuse(400, "no such token");
        }
        // An early answer that spares a replay. It does not settle the matter, since another
        // submission may spend the token during verification; AddGame reports that as TokenGone.
        if (token->used) {
            return Refuse(409, "the token is used");
        }
        if (now > token->expiresMs) {
            return Refuse(400, "the token has expired");
        }
        if (token->name != name) {
            return Refuse(400, "the token was issued to another name");
        }
        if (token->seed != seed) {
            return Refuse(400, "the game was not played with its token's seed");
        }
    } else if (board == "daily") {
        const std::string today = UtcDate(now);
        // Yesterday's seed counts too, so a game begun before midnight UTC can arrive after it. It
        // is then kept under the day whose seed it used.
        const std::string yesterday = UtcDate(now - 24ll * 3600 * 1000);
        if (seed == DailySeed(today)) {
            day = today;
        } else if (seed == DailySeed(yesterday)) {
            day = yesterday;
        } else {
            return Refuse(400, "the game was not played with the seed of today or yesterday (UTC)");
        }
    }

    // The costly step, reached only after the checks that need no replay. No verdict means that no
    // verifier was free, which says nothing about the game, hence a 503 and not a 400.
    const std::optional<Verdict> verdict = verifiers_.Verify(text);
    if (!verdict) {
        return Refuse(503, "every verifier is busy; try again");
    }
    if (verdict->kind == Verdict::Kind::BadScript) {
        return Refuse(400, "not a script: " + verdict->message);
    }
    if (verdict->kind == Verdict::Kind::Failed) {
        return Refuse(400, "the game could not be verified: " + verdict->message);
    }
    const Digests& played = verdict->digests;
    const DigestEnd& end = *played.end;
    // This exit code covers two cases, told apart by the frame: at or past maxFrames the game was
    // too long, before it the input ran out.
    if (end.exitCode == pc::kExitBreak) {
        return Refuse(400, end.frame >= verifiers_.Settings().maxFrames
                               ? "the game is longer than " + std::to_string(verifiers_.Settings().maxFrames) + " frames"
                               : "the game never ended (no key left for it, or cut short)");
    }
    // The test for no checkpoints must come before the call of back() below, which is undefined on
    // an empty list.
    if (end.exitCode != pc::kExitNormal || played.checkpoints.empty()) {
        return Refuse(400, "the game did not end as a game does (exit code " + std::to_string(end.exitCode) + ")");
    }
    const DigestCheckpoint& last = played.checkpoints.back();
    const uint32_t score = static_cast<uint32_t>(last.values.at(FieldIndex("score")));
    const uint32_t level = static_cast<uint32_t>(last.values.at(FieldIndex("level")));

    // The record's claims against the replay: the first checkpoint that
    // differs names the frame where the replay left the recorded game.
    size_t next = 0;
    // One pass over both lists, which relies on frames rising in each. Recorded frames 100 and 300
    // against replayed 100, 200 and 300 match, with 200 stepped over. A recorded frame that the
    // replay lacks is a mismatch.
    for (const auto& [frame, state] : record.checkpoints) {
        while (next < played.checkpoints.size() && played.checkpoints[next].frame < frame) {
            ++next;
        }
        if (next == played.checkpoints.size() || played.checkpoints[next].frame != frame ||
            played.checkpoints[next].state != state) {
            return Mismatch(board, name, "the replay leaves the recorded game at frame " + std::to_string(frame));
        }
    }
    // Needed besides the loop, which proves nothing for a record with few or no checkpoints. The
    // final state, frame and exit code must agree as well.
    const ReplayResult& claimed = record.result;
    if (claimed.score != score || claimed.level != level || claimed.frames != end.frame ||
        claimed.exitCode != end.exitCode || claimed.lastState != last.state) {
        return Mismatch(board, name,
                        "the record claims another result than its replay gives (score " + std::to_string(score) +
                            ", frame " + std::to_string(end.frame) + ")");
    }
    // Compared in 64 bits, so a claim above the 32-bit range cannot wrap round to the real score.
    if (request.contains("score") && request["score"].get<uint64_t>() != score) {
        return Mismatch(board, name, "the claimed score is not the replay's (" + std::to_string(score) + ")");
    }
    if (token) {
        const int64_t elapsed = now - token->issuedMs;
        // Milliseconds of play; within this block the name hides the digests called played
        // outside.
        const int64_t played = FramesMs(end.frame);
        // Both sides are scaled by 100 to stay in whole numbers. For 60011 ms of play, the game
        // must arrive at least 58811 ms after the token was issued and, with the default slack of
        // 600000 ms, at most 696017 ms after.
        if (elapsed * 100 < played * BoardRules::kSoonestPercent) {
            return Refuse(400, "the game arrived sooner than it can have been played");
        }
        if (elapsed * 100 > played * BoardRules::kLatestPercent + rules_.latestSlackMs * 100) {
            return Refuse(400, "the game took far longer than its frames: it was not played in real time");
        }
    }

    GameRow game;
    game.board = board;
    game.day = day;
    game.name = name;
    game.gameVersion = record.gameVersion;
    game.formatVersion = record.formatVersion;
    game.seed = seed;
    game.score = score;
    game.level = level;
    game.frames = end.frame;
    game.submittedMs = now;
    game.scriptDigest = NormalisedScriptDigest(record.script);
    int64_t rank = 0;
    // Fills in game.id and rank, which GameJson needs, so the answer can only be built afterwards.
    // Off the ranked board tokenHash is still empty.
    switch (storage_.AddGame(game, text, tokenHash, game.id, rank, error)) {
    case Storage::Outcome::Done:
        return {201, GameJson(game, rank)};
    case Storage::Outcome::Copy:
        return Refuse(409, "the same game is kept already: a copy is refused");
    case Storage::Outcome::TokenGone:
        return Refuse(409, "the token is used");
    case Storage::Outcome::Failed:
        break;
    }
    // Reached only for Failed; the other outcomes have returned.
    return StorageFailed(error);
}

Answer Boards::IssueToken(const nlohmann::json& request)
{
    using T = nlohmann::json::value_t;
    std::string error;
    if (!CheckFields(request, {{"name", T::string, true}}, error)) {
        return Refuse(400, error);
    }
    const std::string name = request["name"];
    if (const std::string problem = NameProblem(name); !problem.empty()) {
        return Refuse(400, problem);
    }
    // Token and seed come from separate random bytes, so the seed, which ends up in the public
    // game row, tells nothing about the token.
    unsigned char secret[16];
    unsigned char seedBytes[4];
    if (!RandomBytes(secret, sizeof secret) || !RandomBytes(seedBytes, sizeof seedBytes)) {
        return Refuse(503, "no random bytes; try again");
    }
    const std::string token = Hex(secret, sizeof secret);
    TokenRow row;
    row.name = name;
    // Widening before the shift keeps a first byte of 0x80 or more out of the sign bit of an int.
    row.seed = uint32_t{seedBytes[0]} << 24 | uint32_t{seedBytes[1]} << 16 | uint32_t{seedBytes[2]} << 8 | seedBytes[3];
    row.issuedMs = NowMs();
    row.expiresMs = row.issuedMs + rules_.tokenLifetimeMs;
    // Only the token's hash is kept: the database alone cannot spend one.
    if (!storage_.AddToken(Sha256Hex(token), row, error)) {
        return StorageFailed(error);
    }
    return {201, {{"token", token}, {"seed", row.seed}, {"name", name}, {"issued_ms", row.issuedMs},
                  {"expires_ms", row.expiresMs}}};
}

Answer Boards::Board(const BoardQuery& query)
{
    std::vector<GameRow> rows;
    int64_t firstRank = 0;
    std::string error;
    // A copy, so that the day filled in for a daily query without one is used for the search and
    // also named in the answer.
    BoardQuery q = query;
    if (q.board == "daily" && q.day.empty()) {
        q.day = UtcDate(NowMs());
    }
    if (!storage_.Board(q, rows, firstRank, error)) {
        return StorageFailed(error);
    }
    nlohmann::json games = nlohmann::json::array();
    for (const GameRow& g : rows) {
        // The storage gives the rank of the first row and the rest count up from it: 21 with three
        // rows gives 21, 22, 23.
        games.push_back(GameJson(g, firstRank++));
    }
    nlohmann::json body = {{"board", q.board}, {"offset", q.offset}, {"limit", q.limit}, {"games", games}};
    if (!q.day.empty()) {
        body["day"] = q.day;
    }
    return {200, body};
}

Answer Boards::Game(int64_t id)
{
    std::optional<GameRow> game;
    int64_t rank = 0;
    std::string error;
    // False means that the storage failed, a 503; success with an empty game means that the id is
    // unknown, a 404.
    if (!storage_.Game(id, game, rank, error)) {
        return StorageFailed(error);
    }
    if (!game) {
        return Refuse(404, "no game with that id");
    }
    return {200, GameJson(*game, rank)};
}

Answer Boards::Script(int64_t id, std::string& script)
{
    std::optional<std::string> text;
    std::string error;
    if (!storage_.GameScript(id, text, error)) {
        return StorageFailed(error);
    }
    if (!text) {
        return Refuse(404, "no game with that id");
    }
    script = std::move(*text);
    // The body stays null because the text travels in script, which is left untouched on an error.
    return {200, nullptr};
}

Answer Boards::Daily()
{
    // The date is taken once, so day and seed belong together even when midnight passes in
    // between.
    const std::string today = UtcDate(NowMs());
    return {200, {{"day", today}, {"seed", DailySeed(today)}}};
}
