"""The measured part of scripts/server_bench.sh (see there)."""
import argparse
import concurrent.futures
import glob
import http.client
import json
import os
import resource
import statistics
import subprocess
import time

import bench_records

p = argparse.ArgumentParser()
p.add_argument("--port", type=int, required=True)
p.add_argument("--rounds", type=int, default=20)
p.add_argument("--exe", required=True)
p.add_argument("--verifier", required=True)
p.add_argument("--work", required=True)
a = p.parse_args()


def record(script_text, seed, name):
    return bench_records.record(a.exe, a.work, script_text, seed)


corpus = sorted(glob.glob(os.path.join(os.path.dirname(__file__), "..", "tests", "demos", "*.script")))
texts = [open(c).read() for c in corpus]
games = []
for r in range(a.rounds):
    for i, t in enumerate(texts):
        made = record(t, 100000 * r + i, "Bench")
        if made:
            games.append(made)
frames = sum(f for _, f in games)


def post(body):
    c = http.client.HTTPConnection("127.0.0.1", a.port, timeout=300)
    t = time.perf_counter()
    c.request("POST", "/api/v1/games", json.dumps(body), {"Content-Type": "application/json"})
    r = c.getresponse()
    r.read()
    c.close()
    return r.status, time.perf_counter() - t


def line(what, value, aim):
    print("%-44s %12s   aim %s" % (what, value, aim))


# A plain headless replay of the same scripts, one after another on all cores.
def replay(text):
    subprocess.run([a.exe, "--headless", "--script", "/dev/stdin"], input=text.encode(),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


start = time.perf_counter()
with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
    list(pool.map(replay, [g for g, _ in games]))
headless = len(games) / (time.perf_counter() - start)

# The server with its full pool: 32 clients submitting.
start = time.perf_counter()
with concurrent.futures.ThreadPoolExecutor(32) as pool:
    results = list(pool.map(lambda g: post({"board": "open", "name": "Bench", "record": g[0]}), games))
verified = len(games) / (time.perf_counter() - start)
latencies = sorted(t for s, t in results if s == 201)
refused = sum(1 for s, _ in results if s != 201)
line("games verified/s (full pool, %d games)" % len(games), "%.0f" % verified, "headless replay: %.0f/s" % headless)
line("POST /api/v1/games at 32 clients, median", "%.1f ms" % (1000 * statistics.median(latencies)), "-")
line("POST /api/v1/games at 32 clients, p99",
     "%.1f ms" % (1000 * latencies[int(0.99 * (len(latencies) - 1))]), "-")
if refused:
    line("  refused (not 201)", refused, "0")

# CPU of the verifier, start included. Each game's CPU is one start and its
# frames: a straight line through CPU against frames over the games gives
# what a start costs and what a frame costs, and a ten-minute game (42 000
# frames) is one start and 42 000 frames. The start is measured on its own
# too (a game that ends at the title), beside a process that does nothing
# (/bin/true): the floor of any verifier program.
def child_cpu(argv, text):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(argv, input=text, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def per_frame_cpu(argv):
    points = [(f, child_cpu(argv, g.encode())) for g, f in games]
    mean_f = statistics.mean(f for f, _ in points)
    mean_c = statistics.mean(c for _, c in points)
    return sum((f - mean_f) * (c - mean_c) for f, c in points) / sum((f - mean_f) ** 2 for f, _ in points)


per_frame = per_frame_cpu([a.verifier])
alone = statistics.median(child_cpu([a.verifier], b"seed 1\n") for _ in range(100))
true = statistics.median(child_cpu(["true"], b"") for _ in range(100))
# The same game on the full model PC, every pixel kept (what the verifier
# was before it kept none): the headless host.
headless_argv = [a.exe, "--headless", "--script", "/dev/stdin"]
headless_frame = per_frame_cpu(headless_argv)
headless_alone = statistics.median(child_cpu(headless_argv, b"seed 1\n") for _ in range(20))
line("verifier CPU per frame", "%.3f us" % (1e6 * per_frame), "-")
line("verifier CPU of its start (no frame played)", "%.2f ms" % (1000 * alone), "floor %.2f ms (/bin/true)" % (1000 * true))
line("verifier CPU per 42 000-frame game", "%.1f ms" % (1000 * (alone + 42000 * per_frame)), "< 10 ms")
line("  the same on the full model PC (headless)", "%.1f ms" % (1000 * (headless_alone + 42000 * headless_frame)),
     "- (%.3f us a frame)" % (1e6 * headless_frame))
