#!/usr/bin/env python3
"""BRODEN.EXE as a player meets it: DOSBox with its own default configuration
(the configuration file holds only the mount and the program in
[autoexec]) in a window on a virtual X server, driven with xdotool like a
player's hands. The test clicks the window (so that DOSBox takes the mouse),
presses a key at the title, walks the player to the right end of the floor,
to the left end and back to the right with mouse motion alone (the
smallest motions from the left end reach the next pixel: the x is a screen
pixel), then holds the left button and sees the throw pose. What the game shows is read from
DOSBox's own screenshots (Ctrl-F5: the 320x200 picture as palette indices),
in which the player's sprite is looked for on its row.

Usage: tests/dos/player.py BUILD_DIR
Every wait is for something seen (the window mapped, a screenshot written,
the player found), each with a deadline that only bounds a failure."""

import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

BUILD = os.path.abspath(sys.argv[1])
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
KEY = 38                 # the key colour of the sprites
PLAYER_Y = 165           # the row the player's top stands on
FLOOR = (10, 290)        # the player's x, as far as it goes either way
THROW_BLUE, THROW_SUBSTITUTE = 240, 239


def sprite(name):
    """A sprite's width, height and bytes, from the generated pictures."""
    header = open(os.path.join(BUILD, 'generated', 'assets', 'pictures.h')).read()
    source = open(os.path.join(BUILD, 'generated', 'assets', 'pictures.cpp')).read()
    width = int(re.search(r'k%sWidth = (\d+);' % name, header).group(1))
    height = int(re.search(r'k%sHeight = (\d+);' % name, header).group(1))
    body = re.search(r'k%sBytes\[\d+\] = \{([^}]*)\}' % name, source, re.S).group(1)
    data = [int(v, 0) for v in re.findall(r'0x[0-9A-Fa-f]+|\d+', body)]
    assert len(data) == width * height, name
    return width, height, data


WALK = [sprite('PlayerSprite1'), sprite('PlayerSprite2')]
# The throw pose is drawn with its blue in a substitute entry, one row up and
# one column right of its box's corner: its top-left on the player's row.
THROW = [(w, h, [THROW_SUBSTITUTE if v == THROW_BLUE else v for v in d])
         for w, h, d in (sprite('ThrowSprite1'), sprite('ThrowSprite2'))]


def read_png(path):
    """Width, height and the bytes of an 8-bit palette PNG (DOSBox's
    screenshots)."""
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', path
    at, idat, width = 8, b'', 0
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        chunk = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', chunk[:10])
            assert depth == 8 and colour == 3, 'not an 8-bit palette picture'
        elif kind == b'IDAT':
            idat += chunk
        at += 12 + length
    raw = zlib.decompress(idat)
    pixels, prior = bytearray(), bytearray(width)
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(width):
            left = row[x - 1] if x else 0
            up = prior[x]
            corner = prior[x - 1] if x else 0
            if kind == 1:
                row[x] = (row[x] + left) & 255
            elif kind == 2:
                row[x] = (row[x] + up) & 255
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[x] = (row[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        pixels += row
        prior = row
    return width, height, bytes(pixels)


def found_at(picture, sprites, y):
    """The x at which one of the sprites stands on row y, or None. A tenth of
    its pixels may be covered (by a shot, a drop, the roller)."""
    width, _, pixels = picture
    for w, h, data in sprites:
        opaque = [(i % w, i // w, v) for i, v in enumerate(data) if v != KEY]
        allowed = len(opaque) // 10
        for x in range(0, width - w + 1):
            misses = 0
            for c, r, v in opaque:
                if pixels[(y + r) * width + x + c] != v:
                    misses += 1
                    if misses > allowed:
                        break
            else:
                return x
    return None


class Session:
    def __init__(self, work):
        self.work = work
        self.processes = []
        self.seen = set()
        self.window = None
        read_end, write_end = os.pipe()
        # -noreset: without it the server resets when its last client goes,
        # and SDL's first connection (a probe it closes at once) leaves
        # DOSBox's own connection to meet the reset and be hung up.
        xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-noreset', '-nolisten', 'tcp',
                                 '-screen', '0', '1024x768x24'], pass_fds=[write_end],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write_end)
        number = b''
        while not number.endswith(b'\n'):
            part = os.read(read_end, 16)
            if not part:
                raise SystemExit('FAIL: Xvfb did not start')
            number += part
        os.close(read_end)
        self.env = dict(os.environ, DISPLAY=':' + number.decode().strip(), HOME=work,
                        SDL_AUDIODRIVER='dummy')

    def start_dosbox(self, conf):
        log = open(os.path.join(self.work, 'dosbox.out'), 'w')
        self.processes.append(subprocess.Popen(['dosbox', '-conf', conf], cwd=self.work, env=self.env,
                                               stdout=log, stderr=subprocess.STDOUT))

    def xdotool(self, *args):
        return subprocess.run(['xdotool'] + [str(a) for a in args], env=self.env, check=True,
                              capture_output=True, text=True).stdout

    def ended(self, what):
        """The failure when DOSBox has ended, with its last words."""
        with open(os.path.join(self.work, 'dosbox.out'), errors='replace') as log:
            last = [l.strip() for l in log if l.strip()][-1:]
        return SystemExit('FAIL: DOSBox ended %s%s' % (what, (': ' + last[0]) if last else ''))

    def wait_for(self, what, seconds, probe):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.processes[-1].poll() is not None:
                raise self.ended('while waiting for %s' % what)
            result = probe()
            if result is not None:
                return result
            time.sleep(0.05)
        raise SystemExit('FAIL: no %s within %d s' % (what, seconds))

    def screenshot(self):
        """DOSBox's screenshot of the picture it shows now. DOSBox may not
        take keys yet in its first moments: the key is pressed again until a
        new file comes."""
        folder = os.path.join(self.work, 'capture')

        def names():
            return set(n for n in os.listdir(folder) if n.endswith('.png')) if os.path.isdir(folder) else set()
        for _ in range(30):
            before = self.seen | names()
            self.xdotool('windowfocus', self.window)
            self.xdotool('key', 'ctrl+F5')
            deadline = time.monotonic() + 2
            while time.monotonic() < deadline:
                if self.processes[-1].poll() is not None:
                    raise self.ended('while a screenshot was taken')
                new = sorted(names() - before)
                if new:
                    path = os.path.join(folder, new[-1])
                    try:
                        picture = read_png(path)
                    except (AssertionError, zlib.error, struct.error, IndexError):
                        time.sleep(0.02)  # still being written
                        continue
                    self.seen |= set(new)
                    return picture
                time.sleep(0.02)
        raise SystemExit('FAIL: DOSBox wrote no screenshot')

    def close(self):
        for p in reversed(self.processes):
            p.send_signal(signal.SIGKILL)  # DOSBox ignores SIGTERM
            p.wait()


def main():
    failed = []

    def check(what, ok, detail=''):
        print('%s %s%s' % ('ok' if ok else 'FAIL', what, '' if ok else ': ' + detail))
        if not ok:
            failed.append(what)

    work = tempfile.mkdtemp()
    shutil.copy(os.path.join(BUILD, 'dos', 'BRODEN.EXE'), work)
    conf = os.path.join(work, 'player.conf')
    with open(conf, 'w') as f:
        # No MIDI device: DOSBox's ALSA sequencer probe has ended it at start
        # on a machine without one.
        f.write('[midi]\nmpu401=none\nmididevice=none\n[autoexec]\nmount c %s\nc:\nBRODEN\n' % work)
    session = Session(work)
    try:
        session.start_dosbox(conf)
        window = session.wait_for('DOSBox window', 60, lambda: (
            subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', 'DOSBox'], env=session.env,
                           capture_output=True, text=True).stdout.split() or [None])[0])
        geometry = session.xdotool('getwindowgeometry', '--shell', window)
        size = dict(l.split('=') for l in geometry.split())
        session.xdotool('mousemove', '--window', window, int(size['WIDTH']) // 2, int(size['HEIGHT']) // 2)
        session.window = window  # no window manager gives it the keyboard: the test does

        # The title: the game has reset the mouse driver by then.
        session.wait_for('title picture', 60, lambda: (lambda p: p if len(set(p[2])) > 16 else None)(
            session.screenshot()))
        session.xdotool('click', 1)  # DOSBox takes the mouse
        session.xdotool('key', 'space')

        def player():
            return found_at(session.screenshot(), WALK, PLAYER_Y)
        start = session.wait_for('player on the floor', 30, player)
        print('the player starts at x %d' % start)

        def walk(direction, goal):
            seen = [player()]
            for _ in range(200):
                if seen[-1] == goal:
                    break
                session.xdotool('mousemove_relative', '--', 8 * direction, 0)
                seen.append(player())
            steps = [b - a for a, b in zip(seen, seen[1:]) if a is not None and b is not None]
            return seen, steps

        for direction, goal, name in ((1, FLOOR[1], 'right'), (-1, FLOOR[0], 'left')):
            seen, steps = walk(direction, goal)
            check('walks to the %s end (x %d)' % (name, goal), seen[-1] == goal, 'seen at %s' % seen[-8:])
            check('walking %s moves only %s' % (name, name), all(s * direction >= 0 for s in steps),
                  'steps %s' % steps)

        # The x the game reads is a screen pixel: with the pointer pushed to
        # the driver's left edge, the smallest motions to the right bring the
        # player to x 11 first (a driver's 640-wide x taken as it comes would
        # skip it).
        for _ in range(40):
            session.xdotool('mousemove_relative', '--', -8, 0)
        first = FLOOR[0]
        for _ in range(80):
            session.xdotool('mousemove_relative', '--', 1, 0)
            first = player()
            if first != FLOOR[0]:
                break
        check('the smallest motion from the left end reaches x %d' % (FLOOR[0] + 1), first == FLOOR[0] + 1,
              'x %s' % first)

        seen, steps = walk(1, FLOOR[1])
        check('walks back to the right end (x %d)' % FLOOR[1], seen[-1] == FLOOR[1], 'seen at %s' % seen[-8:])
        check('walking right again moves only right', all(s >= 0 for s in steps), 'steps %s' % steps)

        # A held button throws: the throw pose in place of the walking one.
        session.xdotool('mousedown', 1)
        pose = session.wait_for('throw pose', 20, lambda: found_at(session.screenshot(), THROW, PLAYER_Y))
        session.xdotool('mouseup', 1)
        check('a click throws (the pose at x %d)' % pose, abs(pose - FLOOR[1]) <= 8, 'x %d' % pose)
    finally:
        session.close()
        if not os.environ.get('KEEP_DOS_WORK'):
            shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failed else 0)


main()
