#!/usr/bin/env python3
"""Records window_game.script: a game played in the real window on a virtual
X server, the hands being xdotool. It follows the drop from the window's
frame log, throws at rollers, now and then clicks both buttons and types
keys, and ends with the game-over message or Esc. Run by hand (needs Xvfb,
openbox and xdotool); the demo is then a fixed file, pinned with
scripts/pin_demos.sh.

    tests/demos/record_window.py build/gcc/brodenhaim tests/demos/window_game.script
"""
import json
import os
import random
import subprocess
import sys
import tempfile
import time

SCALE = 2


def main():
    exe, out = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="brodenhaim-record-")
    display = ":%d" % (90 + os.getpid() % 9)
    xvfb = subprocess.Popen(["Xvfb", display, "-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=display)
    time.sleep(1)
    wm = subprocess.Popen(["openbox"], env=env, stderr=subprocess.DEVNULL)
    time.sleep(1)
    log = os.path.join(work, "frames.jsonl")
    game = subprocess.Popen([exe, "--seed", "777", "--scale", str(SCALE), "--record", out, "--frame-log", log],
                            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)

    def xdo(*args):
        subprocess.run(["xdotool", *args], env=env, check=False)

    def last_state():
        try:
            with open(log, "rb") as f:
                f.seek(0, 2)
                f.seek(max(0, f.tell() - 4096))
                lines = f.read().decode(errors="replace").strip().split("\n")
            return json.loads(lines[-1])
        except (OSError, ValueError, IndexError):
            return None

    rng = random.Random(777)
    try:
        time.sleep(2)
        xdo("search", "--sync", "--name", "Brodenhaim", "windowactivate", "--sync")
        xdo("key", "space")
        time.sleep(0.5)
        start = time.time()
        buttons = 0
        while game.poll() is None and time.time() - start < 75:
            s = last_state()
            if s is None:
                time.sleep(0.05)
                continue
            if s.get("gameOver") == 1:
                time.sleep(1)
                xdo("key", "space")
                break
            s = s.get("state", s)
            target = s["dropX"]
            if s["rollerActive"] == 1 and abs(s["rollerX"] - s["playerX"]) < 60:
                want = 1 if s["rollerX"] < s["playerX"] else 3
            elif rng.random() < 0.03:
                want = 2  # both buttons at once
            else:
                want = 0
            for bit, button in ((1, "1"), (2, "3")):
                if (want ^ buttons) & bit:
                    xdo("mousedown" if want & bit else "mouseup", button)
            buttons = want
            dx = max(-40, min(40, target - s["playerX"]))
            if dx != 0 and want == 0:
                xdo("mousemove_relative", "--", str(dx * SCALE), str(rng.randint(-3, 3)))
            if rng.random() < 0.02:
                xdo("key", rng.choice(["a", "Up", "F3", "Home", "shift+x", "Tab", "KP_5"]))
            time.sleep(0.03)
        for button in ("1", "3"):
            xdo("mouseup", button)
        if game.poll() is None and time.time() - start >= 75:
            xdo("key", "Escape")
        game.wait(timeout=20)
    finally:
        if game.poll() is None:
            game.kill()
        wm.terminate()
        xvfb.terminate()
    print("recorded %s (exit %s)" % (out, game.returncode))


if __name__ == "__main__":
    main()
