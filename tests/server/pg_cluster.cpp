/*
 * Makes, drives and removes a throwaway PostgreSQL cluster by running its command-line tools as
 * child processes. The constructor gives the folder to the right user, runs initdb, writes the
 * settings and starts the server; when a tool or the chown fails, the reason goes to error_ and
 * the rest is skipped. Every tool goes through RunAs, which waits for the child, so one step is
 * over before the next begins.
 */
#include "tests/server/pg_cluster.h"

#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/test_support.h"

extern char** environ;

namespace {

const char* const kBin = "/usr/lib/postgresql/15/bin/";
// The user the cluster runs as when the tests run as root.
const char* const kUser = "nobody";

// Runs a program (as kUser when this is root), its output added to `log`,
// and gives its exit status.
int RunAs(std::vector<std::string> args, const std::string& log)
{
    if (geteuid() == 0) {
        // The "--" ends runuser's own options, so that the tool's, such as -D, reach the tool.
        args.insert(args.begin(), {"runuser", "-u", kUser, "--"});
    }
    std::vector<char*> argv;
    for (std::string& a : args) {
        // These pointers lead into args, which must not change until the spawn.
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Actions run in order: stderr copies a stdout that already goes to the log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

PgCluster::PgCluster() : dir(TempDir("pg"))
{
    if (geteuid() == 0) {
        const passwd* user = getpwnam(kUser);
        if (user == nullptr || chown(dir.c_str(), user->pw_uid, user->pw_gid) != 0) {
            error_ = std::string("cannot give ") + dir + " to " + kUser;
            return;
        }
    }
    if (RunAs({std::string(kBin) + "initdb", "-D", dir + "/data", "-U", "brodenhaim", "--auth=trust", "-E", "UTF8",
               "--no-sync", "--locale=C.UTF-8"}, dir + "/tools.log") != 0) {
        error_ = "initdb failed: " + ReadFile(dir + "/tools.log");
        return;
    }
    // Only the socket in the folder; room for several servers' pools.
    WriteFile(dir + "/data/postgresql.auto.conf",
              "listen_addresses = ''\nunix_socket_directories = '" + dir + "'\nmax_connections = 300\n");
    // The settings must be written before this: listen_addresses is read only at server start.
    if (!Start()) {
        error_ = "pg_ctl start failed: " + ReadFile(dir + "/log") + ReadFile(dir + "/tools.log");
    }
}

PgCluster::~PgCluster()
{
    // An immediate stop skips the shutdown checkpoint, as the data is deleted next; -w waits until
    // the server is gone before its files are.
    RunAs({std::string(kBin) + "pg_ctl", "-D", dir + "/data", "-m", "immediate", "-w", "stop"}, dir + "/tools.log");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

std::string PgCluster::Url() const
{
    return "postgresql://brodenhaim@/postgres?host=" + dir;
}

int PgCluster::PgCtl(const std::string& action)
{
    return RunAs({std::string(kBin) + "pg_ctl", "-D", dir + "/data", "-l", dir + "/log", "-m", "fast", "-w", action}, dir + "/tools.log");
}

bool PgCluster::Stop() { return PgCtl("stop") == 0; }
bool PgCluster::Start() { return PgCtl("start") == 0; }

bool PgCluster::Sql(const std::string& sql)
{
    // psql sends one -c string as a single request, so its statements succeed or fail together
    // unless they hold transaction commands.
    return RunAs({std::string(kBin) + "psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", dir, "-U", "brodenhaim", "-d",
                  "postgres", "-c", sql}, dir + "/tools.log") == 0;
}

std::string PgCluster::Value(const std::string& sql)
{
    const std::string out = TempDir("pg-value") + "/out";
    const int status = RunAs({std::string(kBin) + "psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", dir,
                              "-U", "brodenhaim", "-d", "postgres", "-c", sql}, out);
    std::string value = status == 0 ? ReadFile(out) : "";
    std::filesystem::remove_all(std::filesystem::path(out).parent_path());
    // -A and -t print bare rows, so "180\n" gives "180"; no rows give "", as a failure does.
    const size_t end = value.find('\n');
    return end == std::string::npos ? value : value.substr(0, end);
}
