"""The board at scale, part of scripts/server_bench.sh: board reads and
verified submissions a second at 64 clients, on SQLite, on PostgreSQL with
one server instance and with two, side by side. Starts its own PostgreSQL
cluster (initdb, pg_ctl; as nobody when run as root) in the work folder."""
import argparse
import concurrent.futures
import http.client
import json
import os
import pwd
import re
import subprocess
import time

import bench_records

p = argparse.ArgumentParser()
p.add_argument("--exe", required=True)
p.add_argument("--server", required=True)
p.add_argument("--work", required=True)
p.add_argument("--games", type=int, default=256)
a = p.parse_args()

PG = "/usr/lib/postgresql/15/bin/"
CLIENTS = 64
pgdir = os.path.join(a.work, "pg")
os.makedirs(pgdir)
as_user = []
if os.geteuid() == 0:
    nobody = pwd.getpwnam("nobody")
    os.chown(pgdir, nobody.pw_uid, nobody.pw_gid)
    os.chmod(a.work, 0o711)  # mktemp's folder: nobody may pass through it
    as_user = ["runuser", "-u", "nobody", "--"]


def pg(*args):
    subprocess.run(as_user + list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


pg(PG + "initdb", "-D", pgdir + "/data", "-U", "bench", "--auth=trust", "--locale=C.UTF-8", "--no-sync")
with open(pgdir + "/data/postgresql.auto.conf", "w") as f:
    f.write("listen_addresses = ''\nunix_socket_directories = '%s'\nmax_connections = 300\n" % pgdir)
pg(PG + "pg_ctl", "-D", pgdir + "/data", "-l", pgdir + "/log", "-w", "start")
servers = []


def start_server(db, name):
    out = open(os.path.join(a.work, name + ".out"), "w+")
    proc = subprocess.Popen([a.server, "--port", "0", "--db", db, "--allow-root", "--no-rate-limit",
                             "--db-connections", "32"], stdout=out, stderr=subprocess.DEVNULL)
    servers.append(proc)
    while True:
        out.seek(0)
        m = re.search(r"listening on http://[^:]+:(\d+)/", out.read())
        if m:
            return int(m.group(1))
        if proc.poll() is not None:
            raise SystemExit("the server did not start on " + name)
        time.sleep(0.05)


def post(port, text):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=300)
    for _ in range(1000):  # a full verifier queue answers 503 at once
        c.request("POST", "/api/v1/games", json.dumps({"board": "open", "name": "Bench", "record": text}),
                  {"Content-Type": "application/json"})
        r = c.getresponse()
        r.read()
        if r.status != 503:
            break
    c.close()
    return r.status


def reads(ports):
    """Board reads a second: wrk's 64 connections shared by the instances."""
    each = CLIENTS // len(ports)
    runs = [subprocess.Popen(["wrk", "-t4", "-c%d" % each, "-d5s",
                              "http://127.0.0.1:%d/api/v1/boards/open?limit=10" % port],
                             stdout=subprocess.PIPE, text=True) for port in ports]
    total = 0.0
    for run in runs:
        out = run.communicate()[0]
        total += float(re.search(r"Requests/sec:\s*([\d.]+)", out).group(1))
    return total


corpus = open(os.path.join(os.path.dirname(__file__), "..", "tests", "demos", "esc_early.script")).read()
records = [bench_records.record(a.exe, a.work, corpus, 900000 + i)[0] for i in range(a.games)]

setups = [("SQLite, one instance", [os.path.join(a.work, "scale.sqlite")]),
          ("PostgreSQL, one instance", ["postgresql://bench@/one?host=" + pgdir]),
          ("PostgreSQL, two instances", ["postgresql://bench@/two?host=" + pgdir] * 2)]
pg(PG + "createdb", "-h", pgdir, "-U", "bench", "one")
pg(PG + "createdb", "-h", pgdir, "-U", "bench", "two")
print("%-28s %18s %18s" % ("at %d clients (%d games)" % (CLIENTS, a.games), "verified games/s", "board reads/s"))
try:
    for name, dbs in setups:
        ports = [start_server(db, "scale%d" % i) for i, db in enumerate(dbs)]
        start = time.perf_counter()
        with concurrent.futures.ThreadPoolExecutor(CLIENTS) as workers:
            statuses = list(workers.map(lambda i: post(ports[i % len(ports)], records[i]), range(len(records))))
        verified = len(records) / (time.perf_counter() - start)
        refused = sum(1 for s in statuses if s != 201)
        print("%-28s %18.0f %18.0f%s" % (name, verified, reads(ports),
                                         "   (%d refused)" % refused if refused else ""))
        for proc in servers:
            proc.terminate()
            proc.wait()
        servers.clear()
finally:
    for proc in servers:
        proc.kill()
    pg(PG + "pg_ctl", "-D", pgdir + "/data", "-m", "fast", "-w", "stop")
print("aim: PostgreSQL near SQLite with one instance; two instances share this machine's cores,")
print("so verified games/s stay bound by the verifiers' CPU while reads may grow.")
