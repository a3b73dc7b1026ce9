// brodenhaim-server: the leaderboard server. Every submitted game is played
// again by a sandboxed verifier and kept, with its verified score, on SQLite or PostgreSQL.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "server/boards.h"
#include "server/http_routes.h"
#include "server/log.h"
#include "server/pruner.h"
#include "server/storage.h"
#include "server/verifier_pool.h"

namespace {

// Exit codes: 0 after a stop by SIGTERM or SIGINT; these otherwise.
constexpr int kExitBadCommandLine = 2;
constexpr int kExitCannotStart = 1;

// The verifier: where the install puts it, by the path from this program's
// folder (BRODENHAIM_VERIFIER_FROM_PROGRAM, set by the install rules), when
// it is there; beside this program otherwise (a build folder).
std::string DefaultVerifier()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return "brodenhaim-verify";
    }
#ifdef BRODENHAIM_VERIFIER_FROM_PROGRAM
    const std::filesystem::path installed = self.parent_path() / BRODENHAIM_VERIFIER_FROM_PROGRAM / "brodenhaim-verify";
    if (access(installed.c_str(), X_OK) == 0) {
        return installed.lexically_normal().string();
    }
#endif
    return (self.parent_path() / "brodenhaim-verify").string();
}

bool DropPrivileges(const std::string& user, std::string& error)
{
    const passwd* account = getpwnam(user.c_str());
    if (account == nullptr) {
        error = "no user " + user;
        return false;
    }
    if (setgroups(0, nullptr) != 0 || setgid(account->pw_gid) != 0 || setuid(account->pw_uid) != 0) {
        error = "cannot become " + user;
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"brodenhaim-server: the leaderboard that replays every game"};
    std::string listen = "127.0.0.1";
    int port = 8080;
    std::string dbPath = "brodenhaim-server.sqlite";
    std::string user;
    bool allowRoot = false;
    HttpSettings http;
    VerifierSettings verify;
    verify.program = DefaultVerifier();
    verify.workers = std::max(1u, std::thread::hardware_concurrency());
    verify.queue = 0;
    unsigned queue = 0;
    uint64_t memoryMiB = verify.memoryBytes >> 20;
    int64_t tokenLifetimeS = 24 * 3600;
    int64_t pruneEveryS = 3600;
    PruneSettings prune;
    app.set_version_flag("--version", "brodenhaim-server " BRODENHAIM_VERSION);
    app.add_option("--listen", listen, "the address to listen on (default 127.0.0.1)");
    app.add_option("--port", port, "the port (default 8080; 0: any free one)")->check(CLI::Range(0, 65535));
    unsigned dbConnections = 16;
    app.add_option("--db", dbPath, "the SQLite database file (made if missing) or a postgresql:// URL");
    app.add_option("--db-connections", dbConnections, "PostgreSQL: connections kept open at most (default 16)")->check(CLI::Range(1, 1024));
    app.add_option("--site", http.siteDir, "a folder of the page's files, served at /")->check(CLI::ExistingDirectory);
    app.add_option("--verifier", verify.program, "the verifier program (default: where it is installed, or beside this one)");
    app.add_option("--workers", verify.workers, "verifiers run at once (default: the cores)")->check(CLI::Range(1, 1024));
    app.add_option("--queue", queue, "games that may wait for a verifier (default: 4 a worker)")->check(CLI::Range(0, 65536));
    app.add_option("--max-frames", verify.maxFrames, "the longest game, in frames (default " + std::to_string(kMostReplayFrames) + ")")->check(CLI::Range(1u, 4000000000u));
    app.add_option("--verify-cpu-seconds", verify.cpuSeconds, "CPU time of one verifier (default 60)")->check(CLI::Range(1, 86400));
    app.add_option("--verify-timeout-ms", verify.timeoutMs, "wall-clock time of one verifier (default 120000)")->check(CLI::Range(1, 86400000));
    app.add_option("--verify-memory-mib", memoryMiB, "address space of one verifier (default 512)")->check(CLI::Range(16, 65536));
    app.add_option("--read-timeout-ms", http.readTimeoutMs, "the longest pause in a request (default 10000)")->check(CLI::Range(1, 600000));
    app.add_option("--threads", http.threads, "requests served at once (default 64)")->check(CLI::Range(1, 4096));
    app.add_option("--rate-per-minute", http.submissions.perMinute, "submissions and tokens a minute per address (default 30)")->check(CLI::Range(1, 1000000));
    app.add_option("--rate-burst", http.submissions.burst, "of which at once (default 10)")->check(CLI::Range(1, 1000000));
    app.add_option("--trusted-proxy", http.trustedProxies,
                   "a reverse proxy's address whose X-Forwarded-For names the client (repeatable)");
    app.add_flag("--no-rate-limit", [&](int64_t) { http.rateLimited = false; }, "no limit per address (benchmarks)");
    app.add_option("--token-lifetime-s", tokenLifetimeS, "how long a ranked token may wait for its game (default 86400)")->check(CLI::Range(1, 30 * 86400));
    app.add_option("--prune-every-s", pruneEveryS, "how often rows no rule needs are removed (default 3600)")->check(CLI::Range(1, 30 * 86400));
    app.add_option("--prune-batch", prune.batch, "rows removed in one transaction (default 1000)")->check(CLI::Range(1, 1000000));
    app.add_option("--user", user, "started as root: the user to run as once listening");
    app.add_flag("--allow-root", allowRoot, "run as root (not for a public server)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            return app.exit(e); // --help or --version, on standard output
        }
        std::fprintf(stderr, "brodenhaim-server: %s\n", e.what());
        return kExitBadCommandLine;
    }
    verify.queue = app.count("--queue") ? queue : 4 * verify.workers;
    verify.memoryBytes = memoryMiB << 20;
    if (access(verify.program.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "brodenhaim-server: cannot run the verifier %s\n", verify.program.c_str());
        return kExitCannotStart;
    }

    // Stopped by SIGTERM or SIGINT from a thread of its own.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    httplib::Server server;
    // The library listens with a backlog of 5: a burst of clients would
    // see connections reset. Its socket is listened on again with the
    // system's largest once it is bound. Its answers are written in two
    // pieces (head, body): without TCP_NODELAY, which the accepted sockets
    // take from this one, each would wait for the client's delayed ACK.
    int listening = -1;
    server.set_socket_options([&listening](socket_t sock) {
        httplib::default_socket_options(sock);
        const int on = 1;
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        listening = sock;
    });
    const int bound = port == 0 ? server.bind_to_any_port(listen) : (server.bind_to_port(listen, port) ? port : -1);
    if (bound < 0) {
        std::fprintf(stderr, "brodenhaim-server: cannot listen on %s port %d\n", listen.c_str(), port);
        return kExitCannotStart;
    }
    if (listening >= 0) {
        ::listen(listening, SOMAXCONN);
    }
    std::string error;
    if (geteuid() == 0) {
        if (!user.empty()) {
            if (!DropPrivileges(user, error)) {
                std::fprintf(stderr, "brodenhaim-server: %s\n", error.c_str());
                return kExitCannotStart;
            }
        } else if (!allowRoot) {
            std::fprintf(stderr, "brodenhaim-server: will not run as root: give --user NAME (or --allow-root)\n");
            return kExitCannotStart;
        }
    }
    const bool postgres = IsPostgresUrl(dbPath);
    std::unique_ptr<Storage> storage =
        postgres ? OpenPostgresStorage(dbPath, dbConnections, error) : OpenSqliteStorage(dbPath, error);
    // A URL may hold a password: it is never written out.
    const std::string dbName = postgres ? "PostgreSQL" : dbPath;
    if (!storage) {
        std::fprintf(stderr, "brodenhaim-server: %s: %s\n", dbName.c_str(), error.c_str());
        return kExitCannotStart;
    }
    VerifierPool verifiers(verify);
    BoardRules rules;
    rules.gameVersions = {BRODENHAIM_VERSION};
    rules.tokenLifetimeMs = tokenLifetimeS * 1000;
    Boards boards(*storage, verifiers, rules);
    if (!boards.Start(error)) {
        std::fprintf(stderr, "brodenhaim-server: %s\n", error.c_str());
        return kExitCannotStart;
    }
    // A token read by a submission just before it expired is spent once
    // the game is verified: after its wait in the queue (a verifier's
    // timeout for each round of games ahead) and its own replay. It is
    // kept a day past its expiry, or longer when that can take longer.
    prune.everyMs = pruneEveryS * 1000;
    prune.rate = http.submissions;
    prune.tokenGraceMs = std::max<int64_t>(24ll * 3600 * 1000,
                                           int64_t{verify.queue / verify.workers + 2} * verify.timeoutMs);
    Pruner pruner(*storage, prune);
    http.eachRequest = [&pruner] { pruner.Poke(); };
    AddRoutes(server, boards, *storage, http);

    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        LogLine("stopping on signal " + std::to_string(signal));
        server.stop();
    });
    stopper.detach();
    std::printf("brodenhaim-server: listening on http://%s:%d/\n", listen.c_str(), bound);
    std::fflush(stdout);
    LogLine("listening on " + listen + " port " + std::to_string(bound) + ", " + std::to_string(verify.workers) +
            " verifiers, database " + dbName);
    if (!server.listen_after_bind()) {
        LogLine("the server stopped listening");
    }
    return 0;
}
