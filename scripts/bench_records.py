"""Replay records made as a player makes them, for the server's benchmarks:
the game keeps the script (--import replays it) and exports the record."""
import os
import subprocess


def record(exe, work, script_text, seed):
    """The record of `script_text` played with `seed` and its frames, or
    None when it is not a finished game."""
    hall = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "hall"))
    lines = [l for l in script_text.splitlines() if not l.startswith("seed ")]
    path = os.path.join(work, "game.script")
    with open(path, "w") as f:
        f.write("seed %d\n" % seed + "\n".join(lines) + "\n")
    kept = subprocess.run([exe, "--import", path], capture_output=True, text=True, env=hall)
    if kept.returncode != 0 or not kept.stdout.startswith("kept game "):
        return None
    game = kept.stdout.split()[2].rstrip(":")
    out = os.path.join(work, "game.record")
    subprocess.run([exe, "--export", game, out], check=True, env=hall, stdout=subprocess.DEVNULL)
    text = open(out).read()
    frames = int(text.split("# result ")[1].split()[5])
    return text, frames
