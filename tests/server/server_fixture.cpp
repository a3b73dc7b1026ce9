/*
 * Runs a server program as a child process, talks to it over loopback, and makes game records for
 * tests to send. The constructor settles the command line and writes the clock file; Start spawns
 * the child and learns the port from its first line of output, which the requests then need. Kill
 * and WaitForExit both collect the child and set pid_ back to -1, so the destructor kills only one
 * still held. MakeRecord plays a script in the headless host and turns the digests it writes into
 * a replay record.
 */
#include "tests/server/server_fixture.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hosts/common/output/digest.h"
#include "hosts/common/record/replay_record.h"
#include "tests/test_support.h"

extern char** environ;

TestServer::TestServer(const std::string& folder, std::vector<std::string> extra, const std::string& verifier,
                       const std::string& database)
    : dir(folder), db(database.empty() ? folder + "/board.sqlite" : database)
{
    // Port 0 lets the system pick a free one, so several servers can run side by side; Start reads
    // back which it was.
    args_ = {BRODENHAIM_SERVER_EXE, "--port", "0", "--db", db, "--allow-root"};
    args_.push_back("--verifier");
    args_.push_back(verifier.empty() ? BRODENHAIM_VERIFY_EXE : verifier);
    args_.insert(args_.end(), extra.begin(), extra.end());
    // The clock file is there before Start gives the server its path.
    SetClock(1'800'000'000'000);
}

TestServer::~TestServer()
{
    if (pid_ > 0) {
        Kill(SIGKILL);
    }
}

// Blocks until the child has printed one line or closed its output. Then either port is set or
// startError_ holds the log; pid_ stays set in both cases, so WaitForExit can still collect a
// child that refused to start.
void TestServer::Start()
{
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    std::vector<char*> argv;
    for (std::string& a : args_) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        env.emplace_back(*e);
    }
    env.push_back("BRODENHAIM_SERVER_TEST_CLOCK=" + dir + "/clock");
    // Pointers are taken only after the last string is added: a growing vector moves its strings,
    // and pointers to short ones would dangle.
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, (dir + "/server.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    ASSERT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held the write end, the read below would never see the end of the output
    // of a child that died without a line.
    close(out[1]);
    // The first line says where it listens; no line: it did not start.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    close(out[0]);
    const size_t colon = line.rfind(':');
    if (line.find("listening on") == std::string::npos || colon == std::string::npos) {
        startError_ = ReadFile(dir + "/server.log");
        return;
    }
    port = std::stoi(line.substr(colon + 1));
}

void TestServer::Kill(int signal)
{
    // The check matters: kill() with -1 would signal every process this user may signal.
    if (pid_ > 0) {
        kill(pid_, signal);
        // Returns only once the child is dead, so callers can count on it being gone.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

// Sends no signal, so it blocks for as long as the child runs. It needs a started child: with pid_
// at -1, waitpid would take whichever child ended. -1 means ended by a signal.
int TestServer::WaitForExit()
{
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void TestServer::SetClock(int64_t ms)
{
    clockMs_ = ms;
    const std::string path = dir + "/clock";
    WriteFile(path + ".new", std::to_string(ms) + "\n");
    // The rename swaps the file in one step, so a server reading it finds the old time or the new
    // one, not half a number.
    std::filesystem::rename(path + ".new", path);
}

namespace {

Reply ToReply(const httplib::Result& result)
{
    Reply reply;
    if (!result) {
        // The status stays 0, which tells a failed connection from any HTTP answer.
        reply.text = "no answer: " + httplib::to_string(result.error());
        return reply;
    }
    reply.status = result->status;
    reply.text = result->body;
    // With exceptions off, a body that is not JSON gives a discarded value; text still has it as
    // it came, which is how scripts are read.
    reply.body = nlohmann::json::parse(result->body, nullptr, false);
    return reply;
}

httplib::Client ClientFor(int port)
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(120, 0);
    return client;
}

} // namespace

Reply TestServer::Get(const std::string& path)
{
    // A client for each call, so threads can ask the same server at once without sharing a
    // connection.
    httplib::Client client = ClientFor(port);
    return ToReply(client.Get(path));
}

Reply TestServer::Post(const std::string& path, const nlohmann::json& body)
{
    return PostRaw(path, body.dump(), "application/json");
}

Reply TestServer::PostRaw(const std::string& path, const std::string& body, const std::string& contentType,
                          const httplib::Headers& headers)
{
    httplib::Client client = ClientFor(port);
    return ToReply(client.Post(path, headers, body, contentType));
}

// Gives the answer's raw bytes, status line and headers included. Reading ends when the server
// closes, on an error or at the timeout, so a kept-alive connection would hold the call up; a
// failed connect gives "".
std::string TestServer::Raw(const std::string& head, const std::string& body)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return "";
    }
    // A safety net only: the server answers or closes well before.
    timeval wait{60, 0};
    // The limit is on each recv, not on the whole answer.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const std::string all = head + body;
    (void)!send(fd, all.data(), all.size(), MSG_NOSIGNAL);
    std::string answer;
    char block[4096];
    ssize_t n;
    while ((n = recv(fd, block, sizeof block, 0)) > 0) {
        answer.append(block, static_cast<size_t>(n));
    }
    close(fd);
    return answer;
}

std::string DemoScript(const std::string& name)
{
    return ReadFile(std::string(BRODENHAIM_SOURCE_DIR) + "/tests/demos/" + name + ".script");
}

std::vector<std::string> DemoNames()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(BRODENHAIM_SOURCE_DIR) + "/tests/demos")) {
        if (entry.path().extension() == ".script") {
            names.push_back(entry.path().stem().string());
        }
    }
    // Folder iteration has no set order; sorting gives the same list each time.
    std::sort(names.begin(), names.end());
    return names;
}

MadeRecord MakeRecord(const std::string& script, const std::string& player, std::optional<uint32_t> seed)
{
    std::string body = script;
    if (seed) {
        std::string kept;
        for (const std::string& line : Lines(script)) {
            // Old seed lines are dropped and the new one goes first: with seed 31, "seed 5" and
            // its script become "seed 31" and the same script.
            if (line.rfind("seed ", 0) != 0) {
                kept += line + "\n";
            }
        }
        body = "seed " + std::to_string(*seed) + "\n" + kept;
    }
    const std::string dir = TempDir("record");
    WriteFile(dir + "/game.script", body);
    const RunResult run = RunGame({"--headless", "--script", dir + "/game.script", "--digests", dir + "/game.digests"});
    Digests digests;
    std::string error;
    EXPECT_TRUE(ParseDigests(ReadFile(dir + "/game.digests"), digests, error)) << error;
    std::filesystem::remove_all(dir);
    MadeRecord made;
    // An unfinished run gives a record with empty text and zero counts.
    if (digests.checkpoints.empty() || !digests.end) {
        return made;
    }
    const DigestCheckpoint& last = digests.checkpoints.back();
    made.score = static_cast<uint32_t>(last.values.at(18));
    made.frames = digests.end->frame;
    made.exitCode = digests.end->exitCode;
    // Made with the record module every host keeps its games with.
    const ReplayResult result{made.score, static_cast<uint32_t>(last.values.at(10)), made.frames, made.exitCode,
                              last.state};
    std::vector<ReplayCheckpoint> checkpoints;
    for (const DigestCheckpoint& c : digests.checkpoints) {
        // Only frames on the default interval are kept, to match the interval given to
        // BuildReplayRecord; the last checkpoint still supplies the result when it falls between.
        if (c.frame % kDefaultDigestEvery == 0) {
            checkpoints.push_back({c.frame, c.state});
        }
    }
    Script parsed;
    ReplayRecord record;
    // Parses body, not script, so the record carries the replaced seed.
    EXPECT_TRUE(ParseScript(body, parsed, error)) << error;
    EXPECT_TRUE(BuildReplayRecord(parsed, player, BRODENHAIM_VERSION, "2026-12-25T22:58:04Z", result, kDefaultDigestEvery,
                                  checkpoints, record, error))
        << error;
    made.text = FormatReplayRecord(record);
    return made;
}

std::vector<nlohmann::json> WholeBoard(TestServer& server, const std::string& board)
{
    std::vector<nlohmann::json> games;
    // Goes on until a page is empty: 250 games take offsets 0, 100, 200 and then 300, which has
    // none.
    for (uint32_t offset = 0;; offset += 100) {
        const Reply page = server.Get("/api/v1/boards/" + board + "?limit=100&offset=" + std::to_string(offset));
        EXPECT_EQ(page.status, 200) << page.text;
        // The status is tested first, as a failed reply may have no JSON object to look into; the
        // games gathered so far are returned.
        if (page.status != 200 || page.body["games"].empty()) {
            return games;
        }
        for (const auto& g : page.body["games"]) {
            games.push_back(g);
        }
    }
}
