// A real brodenhaim-server for a test: started on a free loopback port with
// its SQLite file in a temporary folder (or a PostgreSQL cluster's URL), its clock in a file the test moves
// forward (the server's test hook), stopped at the end.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

struct Reply {
    int status = 0; // 0: no answer (the connection failed or was closed)
    nlohmann::json body;
    std::string text;
};

class TestServer {
public:
    // `dir` holds the clock and, unless `database` names another, the
    // SQLite file; `extra` are more options.
    TestServer(const std::string& dir, std::vector<std::string> extra = {},
               const std::string& verifier = "", const std::string& database = "");
    ~TestServer();

    void Start();
    void Kill(int signal);
    // The exit status once it ended by itself (it refused to start).
    int WaitForExit();
    const std::string& StartError() const { return startError_; }

    void SetClock(int64_t ms);
    int64_t Clock() const { return clockMs_; }

    Reply Get(const std::string& path);
    Reply Post(const std::string& path, const nlohmann::json& body);
    Reply PostRaw(const std::string& path, const std::string& body, const std::string& contentType,
                  const httplib::Headers& headers = {});
    // Sends `head` (a request line and headers, with their CRLFs) and then
    // `body` on a socket of its own, and reads whatever comes back.
    std::string Raw(const std::string& head, const std::string& body);

    int port = 0;
    std::string dir;
    std::string db;

private:
    std::vector<std::string> args_;
    pid_t pid_ = -1;
    int64_t clockMs_ = 0;
    std::string startError_;
};

// A replay record of a script (with its seed replaced, if given), made the
// way a client makes one: the headless host plays it and the header says
// what it gave. `frames`: with its result line and checkpoints.
struct MadeRecord {
    std::string text;
    uint32_t score = 0;
    uint32_t frames = 0;
    int exitCode = 0;
};
MadeRecord MakeRecord(const std::string& script, const std::string& player,
                      std::optional<uint32_t> seed = std::nullopt);

std::string DemoScript(const std::string& name);
std::vector<std::string> DemoNames();
// The games on a board (every page of it).
std::vector<nlohmann::json> WholeBoard(TestServer& server, const std::string& board);
