// A PostgreSQL 15 cluster of a test's own: made by initdb in a temporary
// folder and started by pg_ctl as an unprivileged user (the server refuses
// to run as root), listening only on a unix socket in that folder; stopped
// and removed at the end.
#pragma once

#include <string>

class PgCluster {
public:
    PgCluster();
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // Empty when it is running; what went wrong otherwise.
    const std::string& Error() const { return error_; }
    // The URL a server is given with --db.
    std::string Url() const;

    // pg_ctl's stop (fast: the sessions are ended) and start, each waiting
    // until it is done.
    bool Stop();
    bool Start();
    // Runs SQL of the test's own through psql.
    bool Sql(const std::string& sql);
    // The first column of the first row SQL of the test's own gives, as
    // text ("" when it fails).
    std::string Value(const std::string& sql);

    std::string dir;

private:
    int PgCtl(const std::string& action);
    std::string error_;
};
