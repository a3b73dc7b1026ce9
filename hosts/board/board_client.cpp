// HTTP through cpp-httplib's client (the library the server itself uses),
// JSON through nlohmann-json; TLS for https:// addresses through OpenSSL.
#include "hosts/board/board_client.h"

#include <cstdio>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "hosts/common/exit_codes.h"
#include "hosts/common/record/game_store.h"
#include "hosts/window/preferences.h"

namespace {

// How long the board may take to answer: a submission is replayed before
// the answer, so a long game takes a while.
constexpr time_t kBoardTimeoutS = 180;

// A server's address split into what the client connects to and the path
// its API lives under ("https://example.org/board" -> "/board").
struct Address {
    std::string origin; // scheme://host[:port]
    std::string prefix; // "" or "/something", no trailing slash
};

// Splits the address at the first slash after "://": a path of "/board/" is kept as the prefix
// "/board", and an address without a path gets an empty prefix. Only lower-case http and https
// pass, and both outputs stay untouched when the address is refused.
bool SplitAddress(const std::string& url, Address& address, std::string& error)
{
    const size_t scheme = url.find("://");
    const std::string name = url.substr(0, scheme == std::string::npos ? 0 : scheme);
    // The test for a missing "://" has to come first: the size test adds 3 to `scheme`, which
    // means nothing when the search found no match.
    if (scheme == std::string::npos || (name != "http" && name != "https") || url.size() == scheme + 3 ||
        url.find_first_of(" \t\r\n") != std::string::npos) {
        error = "the board's address '" + url.substr(0, 80) + "' is not an http:// or https:// URL";
        return false;
    }
    const size_t path = url.find('/', scheme + 3);
    address.origin = url.substr(0, path);
    address.prefix = path == std::string::npos ? "" : url.substr(path);
    // The API paths begin with a slash themselves, so a slash kept here would be doubled in the
    // request target.
    while (!address.prefix.empty() && address.prefix.back() == '/') {
        address.prefix.pop_back();
    }
    return true;
}

// The server of the command line, else of the preferences.
bool ServerOf(const Options& options, std::string& server, std::string& error)
{
    server = options.server;
    if (server.empty()) {
        // The preferences are read into an Options of their own, so that the server is the one
        // value taken from them and the caller's options stay as they are.
        Options preferred;
        preferred.configFile = options.configFile;
        if (!ApplyPreferences({}, preferred, error)) {
            return false;
        }
        server = preferred.server;
    }
    if (server.empty()) {
        error = "no board server: give --server URL or put `server = URL` in the preferences";
        return false;
    }
    Address address;
    // The split parts are dropped: this call only reports a bad address before a request is made,
    // and Ask splits it again.
    return SplitAddress(server, address, error);
}

// One request; the answer's JSON body in `body`, its status in `status`.
bool Ask(const std::string& server, const std::string& method, const std::string& path, const std::string& request,
         int& status, nlohmann::json& body, std::string& error)
{
    // True means that a JSON object came back, whatever the status; a refusal with a JSON body
    // also returns true, so callers have to check `status` themselves.
    Address address;
    if (!SplitAddress(server, address, error)) {
        return false;
    }
    httplib::Client client(address.origin);
    if (!client.is_valid()) {
        error = "cannot use the board's address " + address.origin;
        return false;
    }
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(kBoardTimeoutS, 0);
    client.set_write_timeout(30, 0);
    const std::string target = address.prefix + path;
    // Any method other than "POST" is sent as GET, and `request` is then ignored.
    httplib::Result result = method == "POST" ? client.Post(target, request, "application/json") : client.Get(target);
    if (!result) {
        error = "cannot reach the board at " + address.origin + ": " + httplib::to_string(result.error());
        return false;
    }
    status = result->status;
    // With exceptions turned off, text that is not JSON gives a discarded value, which the object
    // test below turns into an ordinary error.
    body = nlohmann::json::parse(result->body, nullptr, false);
    if (!body.is_object()) {
        error = "the board at " + address.origin + " answered " + std::to_string(status) + " without JSON";
        return false;
    }
    return true;
}

// Quotes the body's "error" when that is a string; a 404 without one reads "the board refused
// (404): no reason given".
std::string Refusal(int status, const nlohmann::json& body)
{
    const auto reason = body.find("error");
    return "the board refused (" + std::to_string(status) +
           "): " + (reason != body.end() && reason->is_string() ? reason->get<std::string>() : "no reason given");
}

bool ParseGameId(const std::string& text, int64_t& id)
{
    // Eighteen digits stay below the int64_t limit of about 9.22e18, so std::stoll cannot throw
    // for range, and the digit test leaves it nothing malformed.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    id = std::stoll(text);
    return id > 0;
}

} // namespace

// `seed` and `day` are written only after both fields have passed their checks, so a failure
// leaves the caller's values alone.
bool FetchDailySeed(const std::string& server, uint32_t& seed, std::string& day, std::string& error)
{
    int status = 0;
    nlohmann::json body;
    if (!Ask(server, "GET", "/api/v1/daily", "", status, body, error)) {
        return false;
    }
    if (status != 200) {
        error = Refusal(status, body);
        return false;
    }
    const auto s = body.find("seed");
    const auto d = body.find("day");
    // The value is compared as 64 bits before it is narrowed: 4294967296 is refused here, where a
    // direct 32-bit read would make it 0. Negative and fractional numbers fail the unsigned test.
    if (s == body.end() || !s->is_number_unsigned() || s->get<uint64_t>() > UINT32_MAX || d == body.end() ||
        !d->is_string()) {
        error = "the board's daily answer has no seed and day";
        return false;
    }
    seed = s->get<uint32_t>();
    day = d->get<std::string>();
    return true;
}

// `exitCode` is set on failure only, and tells a missing or malformed address (bad input) from a
// board that did not deliver the seed.
bool PrepareDaily(Options& options, int& exitCode, std::string& error)
{
    std::string server;
    std::string day;
    uint32_t seed = 0;
    if (!ServerOf(options, server, error)) {
        exitCode = kExitBadInput;
        return false;
    }
    if (!FetchDailySeed(server, seed, day, error)) {
        exitCode = kExitBoardFailed;
        return false;
    }
    options.seed = seed;
    std::fprintf(stderr, "brodenhaim: the daily game of %s (seed %u)\n", day.c_str(), seed);
    return true;
}

// Everything that can be checked on this machine (id, address, store, finished game) comes before
// the first request, so a bad command line fails without waiting for the board.
int SubmitKeptGame(const Options& options)
{
    auto fail = [](const std::string& message, int code) {
        std::fprintf(stderr, "brodenhaim: %s\n", message.c_str());
        return code;
    };
    int64_t id = 0;
    if (!ParseGameId(options.submit, id)) {
        return fail("--submit: '" + options.submit.substr(0, 40) + "' is not a game id (see --scores)", kExitBadInput);
    }
    std::string error;
    std::string server;
    if (!ServerOf(options, server, error)) {
        return fail(error, kExitBadInput);
    }
    const std::string path = DefaultStorePath();
    if (path.empty()) {
        return fail("neither XDG_DATA_HOME nor HOME says where games are kept", kExitBadInput);
    }
    GameStore store;
    ReplayRecord record;
    if (!store.OpenToRead(path, error) || !store.Record(id, record, error)) {
        return fail(error, kExitBadInput);
    }
    if (!record.Finished()) {
        return fail("game " + options.submit + " did not reach its end: the board takes finished games only",
                    kExitBadInput);
    }
    // The day's game goes to the daily board; any other to the open one.
    uint32_t dailySeed = 0;
    std::string day;
    if (!FetchDailySeed(server, dailySeed, day, error)) {
        return fail(error, kExitBoardFailed);
    }
    // The seed alone decides: a game played with --seed and the day's number also goes to the
    // daily board.
    const std::string board = record.script.seed == dailySeed ? "daily" : "open";
    const nlohmann::json request = {{"board", board}, {"name", record.player}, {"record", FormatReplayRecord(record)}};
    int status = 0;
    nlohmann::json body;
    if (!Ask(server, "POST", "/api/v1/games", request.dump(), status, body, error)) {
        return fail(error, kExitBoardFailed);
    }
    // Only 201 counts as accepted; another status, even 200, is reported as a refusal.
    if (status != 201) {
        return fail(Refusal(status, body), kExitBoardFailed);
    }
    // A field the answer lacks prints as null instead of failing, since the game has been accepted
    // by then.
    const std::string line = "game " + options.submit + " is game " + body.value("id", nlohmann::json()).dump() +
                             " on the " + board + " board: rank " + body.value("rank", nlohmann::json()).dump() +
                             ", score " + body.value("score", nlohmann::json()).dump() + "\n";
    // Output is buffered, so a failed write may first show at the flush; both results are checked.
    if (std::fputs(line.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        return fail("cannot write to standard output", kExitOutputFailed);
    }
    return 0;
}
