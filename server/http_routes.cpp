/*
 * Turns HTTP requests into calls on Boards and sends the answers back. A request first passes
 * CheckRequest; the POST routes then take a rate token and parse the body before Boards sees it.
 * RateAllows and ReadBody send their own error and return false, so a handler has only to return.
 */
#include "server/http_routes.h"

#include <algorithm>
#include <charconv>

#include "server/clock.h"
#include "server/log.h"
#include "server/strict_json.h"

namespace {

constexpr const char* kJson = "application/json";
constexpr uint32_t kMaxBoardLimit = 100;
constexpr uint32_t kMaxBoardOffset = 1'000'000;

void Send(httplib::Response& res, const Answer& answer)
{
    res.status = answer.status;
    // Ranks change with new games and a token is meant for one client, so no cache may keep an
    // answer.
    res.set_header("Cache-Control", "no-store");
    res.set_content(AnswerText(answer.body), kJson);
}

void SendError(httplib::Response& res, int status, const std::string& reason)
{
    Send(res, {status, {{"error", reason}}});
}

// The whole text must be a number: "12x" stops at the x and is refused, as are "", "-1" and
// anything over 32 bits. The value may have been overwritten even when the result is false.
bool ParseCount(const std::string& text, uint32_t max, uint32_t& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() && value <= max;
}

// The route patterns pass 1 to 18 digits, which always fit in 64 bits, so the test for a positive
// id is there for zero.
bool ParseId(const std::string& text, int64_t& id)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    return ec == std::errc() && end == text.data() + text.size() && id > 0;
}

// Checks the form, not the calendar. The length is tested first, which keeps the fixed positions
// within the text.
bool IsDay(const std::string& text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// A body the routes may read: no content encoding (the HTTP library would
// inflate it past any limit), no more than the limit by its declared
// length, which is refused before a byte of it is read.
httplib::Server::HandlerResponse CheckRequest(const httplib::Request& req, httplib::Response& res,
                                               const HttpSettings& settings)
{
    using R = httplib::Server::HandlerResponse;
    const std::string encoding = req.get_header_value("Content-Encoding");
    if (!encoding.empty() && encoding != "identity") {
        SendError(res, 415, "a request body must not be compressed (Content-Encoding)");
        // The refused body has not been read. On a connection kept open, its bytes would be taken
        // for the next request.
        res.set_header("Connection", "close");
        return R::Handled;
    }
    if (req.has_header("Content-Length")) {
        uint64_t length = 0;
        const std::string text = req.get_header_value("Content-Length");
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
        // Digits followed by anything else are refused, and so are an empty value and one beyond
        // 64 bits.
        if (ec != std::errc() || end != text.data() + text.size()) {
            SendError(res, 400, "a bad Content-Length");
            res.set_header("Connection", "close");
            return R::Handled;
        }
        if (length > settings.maxBodyBytes) {
            SendError(res, 413, "the body is larger than " + std::to_string(settings.maxBodyBytes) + " bytes");
            res.set_header("Connection", "close");
            return R::Handled;
        }
    }
    return R::Unhandled;
}

// The client's address: the connection's, or, from a trusted proxy, the
// last one the proxy added to X-Forwarded-For (any before it came from the
// client and may be made up).
std::string ClientAddress(const HttpSettings& settings, const httplib::Request& req)
{
    const auto& proxies = settings.trustedProxies;
    if (std::find(proxies.begin(), proxies.end(), req.remote_addr) == proxies.end() ||
        !req.has_header("X-Forwarded-For")) {
        return req.remote_addr;
    }
    std::string forwarded = req.get_header_value("X-Forwarded-For");
    const size_t comma = forwarded.rfind(',');
    // From "one, two" this keeps " two", and the blanks are trimmed below.
    forwarded = comma == std::string::npos ? forwarded : forwarded.substr(comma + 1);
    const size_t first = forwarded.find_first_not_of(' ');
    const size_t last = forwarded.find_last_not_of(' ');
    // Nothing but blanks, or more than 64 characters, falls back to the connection's address. The
    // npos test has to come first, as the length is meaningless without it.
    if (first == std::string::npos || last - first + 1 > 64) {
        return req.remote_addr;
    }
    return forwarded.substr(first, last - first + 1);
}

// The POST routes take one from the client address's bucket.
bool RateAllows(Storage& storage, const HttpSettings& settings, const httplib::Request& req, httplib::Response& res)
{
    if (!settings.rateLimited) {
        return true;
    }
    bool allowed = false;
    std::string error;
    // When the storage fails the request is refused, not let through uncounted.
    if (!storage.TakeRateToken(ClientAddress(settings, req), NowMs(), settings.submissions, allowed, error)) {
        LogLine("storage: " + error);
        SendError(res, 503, kStorageUnavailable);
        return false;
    }
    if (!allowed) {
        SendError(res, 429, "too many submissions from this address; try again in a minute");
        res.set_header("Retry-After", "60");
        return false;
    }
    return true;
}

bool ReadBody(const httplib::Request& req, httplib::Response& res, nlohmann::json& body)
{
    std::string error;
    // A test of the beginning only, so "application/json; charset=utf-8" passes too.
    if (req.get_header_value("Content-Type").rfind(kJson, 0) != 0) {
        SendError(res, 415, "the body must be application/json");
        return false;
    }
    if (!ParseStrictObject(req.body, body, error)) {
        SendError(res, 400, error);
        return false;
    }
    return true;
}

} // namespace

// The handlers keep references to boards, storage and settings, so all three must outlive the
// server.
void AddRoutes(httplib::Server& server, Boards& boards, Storage& storage, const HttpSettings& settings)
{
    server.set_payload_max_length(settings.maxBodyBytes);
    server.set_read_timeout(std::chrono::milliseconds(settings.readTimeoutMs));
    server.set_write_timeout(std::chrono::milliseconds(settings.readTimeoutMs));
    server.set_keep_alive_max_count(1000);
    // Copied by value, because the library calls the factory later, when it starts listening. The
    // server owns the pool it gets.
    const unsigned threads = settings.threads;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };

    server.set_pre_routing_handler(
        [&settings](const httplib::Request& req, httplib::Response& res) {
            // The hook is optional, and calling an empty std::function would throw. It runs before
            // the checks, so it also sees requests that are then refused.
            if (settings.eachRequest) {
                settings.eachRequest();
            }
            return CheckRequest(req, res, settings);
        });
    // An exception's text stays in the log: the client sees a plain 500.
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
        std::string what = "unknown";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        LogLine("unexpected error in a request: " + what);
        // Drops what the handler set before it threw; set_header adds to the headers, so they
        // could otherwise appear twice.
        res.headers.clear();
        SendError(res, 500, "internal error");
    });
    // Errors the library answers itself (not found, too large, a bad
    // request line) get a JSON body like ours.
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // The library calls this for error answers from the routes as well. A body means that the
        // reason is already there and must be kept.
        if (!res.body.empty()) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        SendError(res, res.status, res.status == 404   ? "not found"
                                   : res.status == 413 ? "the body is too large"
                                   : res.status == 408 ? "the request took too long"
                                                       : "the request cannot be served");
        return httplib::Server::HandlerResponse::Handled;
    }));

    server.Post("/api/v1/games", [&](const httplib::Request& req, httplib::Response& res) {
        nlohmann::json body;
        // The rate token is taken before the body is parsed, so a malformed submission uses one up
        // too.
        if (!RateAllows(storage, settings, req, res) || !ReadBody(req, res, body)) {
            return;
        }
        Send(res, boards.Submit(body));
    });
    server.Post("/api/v1/tokens", [&](const httplib::Request& req, httplib::Response& res) {
        nlohmann::json body;
        if (!RateAllows(storage, settings, req, res) || !ReadBody(req, res, body)) {
            return;
        }
        Send(res, boards.IssueToken(body));
    });
    server.Get(R"(/api/v1/boards/([a-z]{1,16}))", [&](const httplib::Request& req, httplib::Response& res) {
        BoardQuery query;
        query.board = req.matches[1];
        if (!IsBoardName(query.board)) {
            SendError(res, 404, "no board of that name (ranked, open, daily)");
            return;
        }
        // The comma expressions store the value first and then test it, which is harmless since a
        // failed test ends the request. A limit of 0 is refused, and so is a repeated name: with
        // "limit=5&limit=9" the last would otherwise win.
        for (const auto& [name, value] : req.params) {
            const bool ok = name == "limit"     ? ParseCount(value, kMaxBoardLimit, query.limit) && query.limit > 0
                            : name == "offset"  ? ParseCount(value, kMaxBoardOffset, query.offset)
                            : name == "version" ? (query.gameVersion = value, value.size() <= 32)
                            : name == "day"     ? (query.day = value, query.board == "daily" && IsDay(value))
                                                : false;
            if (!ok || req.params.count(name) != 1) {
                SendError(res, 400, "bad query parameter \"" + name.substr(0, 16) +
                                        "\" (limit 1..100, offset 0..1000000, version, day YYYY-MM-DD on daily)");
                return;
            }
        }
        Send(res, boards.Board(query));
    });
    server.Get(R"(/api/v1/games/(\d{1,18}))", [&](const httplib::Request& req, httplib::Response& res) {
        int64_t id = 0;
        if (!ParseId(req.matches[1], id)) {
            SendError(res, 404, "no game with that id");
            return;
        }
        Send(res, boards.Game(id));
    });
    server.Get(R"(/api/v1/games/(\d{1,18})/script)", [&](const httplib::Request& req, httplib::Response& res) {
        int64_t id = 0;
        std::string script;
        if (!ParseId(req.matches[1], id)) {
            SendError(res, 404, "no game with that id");
            return;
        }
        const Answer answer = boards.Script(id, script);
        // Only errors go out as JSON; a script that was found is sent as plain text.
        if (answer.status != 200) {
            Send(res, answer);
            return;
        }
        // Keeps browsers from guessing another type, such as HTML, for text that a player sent in.
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_content(script, "text/plain; charset=utf-8");
    });
    server.Get("/api/v1/daily", [&](const httplib::Request&, httplib::Response& res) { Send(res, boards.Daily()); });
    // A folder that cannot be mounted is only logged, and the API routes work without it.
    if (!settings.siteDir.empty() && !server.set_mount_point("/", settings.siteDir)) {
        LogLine("the page's folder " + settings.siteDir + " cannot be served");
    }
    // The page learns from this cookie that its site has a board (on a
    // static site it asks nothing of /api/).
    server.set_file_request_handler([](const httplib::Request&, httplib::Response& res) {
        // The cookie lasts 365 days (31536000 seconds), counted anew from each file served.
        res.set_header("Set-Cookie", "brodenhaim-board=1; Path=/; Max-Age=31536000; SameSite=Strict");
    });
}
