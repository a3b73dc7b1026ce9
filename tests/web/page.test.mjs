// The game's page in headless Chromium: start, steering, throws, keys, the
// end with the credits, pacing, the picture's shape, and a replay that ends
// as the headless host's does.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import {
  canvasBox,
  fixtures,
  headlessExe,
  overGamePixel,
  pointer,
  siteAndBrowser,
  startPlaying,
  state,
  waitFrames,
  waitPhase,
} from './support.mjs';

const web = siteAndBrowser();

const { withGame } = web;

describe('start and end', () => {
  test('the title waits for a key, and a key starts the game', () =>
    withGame('?seed=7', async (page) => {
      await waitPhase(page, 'title');
      await page.waitForTimeout(500);
      assert.equal(await page.evaluate(() => window.brodenhaim.phase), 'title');
      assert.equal(await page.evaluate(() => window.brodenhaim.frames), 0);
      await page.keyboard.press('x');
      await waitPhase(page, 'play');
      await waitFrames(page, 10);
    }));

  test('Esc ends the game and the credits appear as text in the page', () =>
    withGame('?seed=7', async (page) => {
      assert.equal(await page.title(), 'Brodenhaim Raider');
      await startPlaying(page);
      await waitFrames(page, 5);
      await page.keyboard.press('Escape');
      await waitPhase(page, 'ended');
      const ended = await page.evaluate(() => window.brodenhaim.ended);
      assert.equal(ended.exitCode, 0);
      assert.equal(ended.state.includes('"lastKey":27'), true);
      assert.equal(await page.locator('#screen').isHidden(), true);
      const shown = (await page.locator('#text').innerText()).split('\n');
      assert.equal(shown[0].trimEnd(), 'BRODENHAIM RAIDER - SWiG TO WiN! v.0.666 BETA!');
      assert.deepEqual(
        shown.slice(0, 25).map((row) => row.trimEnd()),
        ended.rows,
        'the page shows the text screen as the program left it',
      );
      assert.equal(ended.rows.filter((row) => row !== '').length, 9);
    }));

  test('options the game cannot use are shown in the page', async () => {
    const cases = [
      { query: '?seed=abc', message: /--seed: 'abc' is not a number/ },
      { query: '?script=fixtures/bad-script.txt', message: /script: line 3: unknown command 'jump'/ },
      {
        query: '?script=fixtures/no-such-script.txt',
        message: /cannot read the script fixtures\/no-such-script.txt: 404/,
        allow: [/no-such-script/, /status of 404/],
      },
      // Another site's script is not asked for at all.
      {
        query: '?script=http://example.invalid/replay.txt',
        message: /cannot read the script http:\/\/example.invalid\/replay.txt: not on this page's site/,
      },
      {
        query: '?script=//example.invalid/replay.txt',
        message: /cannot read the script \/\/example.invalid\/replay.txt: not on this page's site/,
      },
    ];
    for (const c of cases) {
      await withGame(
        c.query,
        async (page) => {
          await waitPhase(page, 'error');
          assert.match(await page.locator('#text').innerText(), c.message, c.query);
        },
        { allow: c.allow },
      );
    }
  });
});

describe('mouse', () => {
  test('the pointer over the canvas puts the player at its x', () =>
    withGame('?seed=7', async (page) => {
      await startPlaying(page);
      // game x of the pointer -> playerX (kept within 10..290)
      const cases = [
        [160, 160],
        [56, 56],
        [0, 10],
        [9, 10],
        [290, 290],
        [319, 290],
        [100, 100],
      ];
      for (const [x, playerX] of cases) {
        const at = await overGamePixel(page, x, 120);
        await page.mouse.move(at.x, at.y);
        // The game gets the pointer at the start of its next frame.
        await waitFrames(page, 2);
        assert.deepEqual(await pointer(page), { x, y: 120, buttons: 0 }, `pointer at x ${x}`);
        assert.equal((await state(page)).playerX, playerX, `pointer at x ${x}`);
      }
    }));

  test('a click takes pointer lock, then relative motion steers in game pixels', () =>
    withGame('?seed=7', async (page) => {
      await startPlaying(page);
      const box = await canvasBox(page);
      const scale = box.width / 320; // CSS pixels per game pixel
      const at = await overGamePixel(page, 150, 100);
      await page.mouse.move(at.x, at.y);
      await page.mouse.click(at.x, at.y);
      await page.waitForFunction(() => document.pointerLockElement === document.getElementById('screen'));
      await waitFrames(page, 2);
      const captured = await state(page);
      assert.deepEqual([captured.mouseButtons, captured.leftShotActive], [0, 0], 'the capturing click is not the game\'s');
      const start = (await pointer(page)).x;

      // One quick move, then many small ones below a game pixel each (the
      // browser reports motion in whole CSS pixels).
      const gamePixels = (css) => Math.trunc((css * 320) / box.width);
      let cssX = at.x;
      const quick = Math.round(30 * scale);
      cssX += quick;
      await page.mouse.move(cssX, at.y);
      await waitFrames(page, 2);
      assert.equal((await pointer(page)).x, start + gamePixels(quick));
      const slow = Math.ceil(scale * 20);
      for (let i = 0; i < slow; ++i) {
        cssX += 1;
        await page.mouse.move(cssX, at.y);
      }
      const moved = gamePixels(quick + slow);
      assert.ok(moved >= 45, `moved ${moved}`);
      await waitFrames(page, 2);
      assert.equal((await pointer(page)).x, start + moved, 'motion below a game pixel adds up');
      assert.equal((await state(page)).playerX, start + moved);
    }));

  test('with the mouse held, a left and a right click throw to their side', () =>
    withGame('?seed=7', async (page) => {
      await startPlaying(page);
      const at = await overGamePixel(page, 160, 100);
      await page.mouse.move(at.x, at.y);
      await page.mouse.click(at.x, at.y);
      await page.waitForFunction(() => document.pointerLockElement !== null);
      await waitFrames(page, 2);
      const sides = [
        { button: 'left', buttons: 1, active: 'leftShotActive', x: 'leftShotX', firstX: 150, step: -5 },
        { button: 'right', buttons: 2, active: 'rightShotActive', x: 'rightShotX', firstX: 180, step: 5 },
      ];
      for (const side of sides) {
        await page.mouse.down({ button: side.button });
        await waitFrames(page, 3);
        const held = await state(page);
        assert.equal(held.mouseButtons, side.buttons, side.button);
        assert.equal(held[side.active], 1, side.button);
        assert.equal(held.playerX, 160, `${side.button}: the player stands while throwing`);
        assert.equal(held[side.x], side.firstX, `${side.button}: the shot restarts in front of the player`);
        await page.mouse.up({ button: side.button });
        await waitFrames(page, 4);
        const flying = await state(page);
        assert.equal(flying.mouseButtons, 0, side.button);
        assert.equal(flying[side.active], 1, side.button);
        assert.equal(Math.sign(flying[side.x] - side.firstX), Math.sign(side.step), `${side.button}: the shot flies off`);
      }
    }));
});

describe('mouse held and let go', () => {
  test('one Esc lets the held mouse go and the game plays on; the next Esc is the game\'s', () =>
    withGame('?seed=7', async (page) => {
      await startPlaying(page);
      const at = await overGamePixel(page, 160, 100);
      await page.mouse.click(at.x, at.y);
      await page.waitForFunction(() => document.pointerLockElement !== null);
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => document.pointerLockElement === null);
      await waitFrames(page, 5);
      assert.equal(await page.evaluate(() => window.brodenhaim.phase), 'play');
      assert.equal((await state(page)).lastKey, 0, 'the game saw no Esc');
      await page.keyboard.press('Escape');
      await waitPhase(page, 'ended');
    }));

  test('a pointer that leaves the picture keeps its last place inside', () =>
    withGame('?seed=7', async (page) => {
      await startPlaying(page);
      const at = await overGamePixel(page, 100, 120);
      await page.mouse.move(at.x, at.y);
      await waitFrames(page, 2);
      assert.deepEqual(await pointer(page), { x: 100, y: 120, buttons: 0 });
      // Motion the picture is still told of past its edges, as in a drag
      // that leaves it.
      const box = await canvasBox(page);
      for (const [x, y] of [[box.x + box.width + 40, at.y], [box.x - 30, at.y], [at.x, box.y - 5], [at.x, box.y + box.height + 1]]) {
        await page.evaluate(([x, y]) => {
          document.getElementById('screen').dispatchEvent(new MouseEvent('mousemove', { clientX: x, clientY: y, bubbles: true }));
        }, [x, y]);
        await waitFrames(page, 2);
        assert.deepEqual(await pointer(page), { x: 100, y: 120, buttons: 0 }, `at ${x},${y}`);
      }
    }));
});

describe('pause', () => {
  // The page stands still: no frame for a while, PAUSED over the dimmed
  // picture; then a key on the picture lets it go on, and the game never
  // saw that key.
  async function standsStill(page) {
    await waitPhase(page, 'paused');
    const frames = await page.evaluate(() => window.brodenhaim.frames);
    await page.waitForTimeout(1500);
    assert.equal(await page.evaluate(() => window.brodenhaim.frames), frames, 'no frame while paused');
    // The middle of the picture: the box behind PAUSED, and its letters.
    const middle = await page.evaluate(() => {
      const data = document.getElementById('screen').getContext('2d').getImageData(100, 90, 120, 20).data;
      const colours = new Set();
      for (let i = 0; i < data.length; i += 4) {
        colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
      }
      return [...colours];
    });
    assert.ok(middle.includes(0x181830) && middle.includes(0xffffff), 'PAUSED on the picture');
    const before = await state(page);
    await page.focus('#screen');
    await page.keyboard.press('x');
    await waitPhase(page, 'play');
    await waitFrames(page, 5);
    assert.equal((await state(page)).lastKey, before.lastKey, 'the key that ends the pause is not the game\'s');
    return frames;
  }

  test('while the page is out of sight the game stands still', () =>
    withGame('?seed=7', async (page) => {
      await startPlaying(page);
      await waitFrames(page, 10);
      // The browser's own event, as a tab put behind another sends it.
      await page.evaluate(() => {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
        document.dispatchEvent(new Event('visibilitychange'));
      });
      await standsStill(page);
    }));

  test('while the page has lost the focus the game stands still, and it goes on at a click', () =>
    withGame('?seed=7', async (page, game) => {
      await startPlaying(page);
      await waitFrames(page, 10);
      const cdp = await game.context.newCDPSession(page);
      await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: false });
      const other = await game.context.newPage();
      await other.bringToFront();
      await waitPhase(page, 'paused');
      await page.bringToFront();
      await page.waitForFunction(() => document.hasFocus());
      await page.waitForTimeout(500);
      assert.equal(await page.evaluate(() => window.brodenhaim.phase), 'paused', 'the focus back alone does not go on');
      const frames = await page.evaluate(() => window.brodenhaim.frames);
      const at = await overGamePixel(page, 160, 100);
      await page.mouse.click(at.x, at.y);
      await waitPhase(page, 'play');
      await waitFrames(page, 5);
      const s = await state(page);
      assert.deepEqual([s.mouseButtons, s.leftShotActive], [0, 0], 'the click that ends the pause is not the game\'s');
      assert.ok(s.frame > frames);
    }));

  test('the title is not paused: it waits for a key anyway', () =>
    withGame('?seed=7', async (page) => {
      await waitPhase(page, 'title');
      await page.evaluate(() => dispatchEvent(new Event('blur')));
      await page.waitForTimeout(300);
      assert.equal(await page.evaluate(() => window.brodenhaim.phase), 'title');
      await page.keyboard.press('x');
      await waitPhase(page, 'play');
      await waitFrames(page, 3);
    }));
});

describe('keyboard', () => {
  test('keys reach the game as a DOS program reads them, and the browser does not act on them', () =>
    withGame('?seed=7', async (page) => {
      await startPlaying(page);
      await page.evaluate(() => {
        window.prevented = [];
        addEventListener('keydown', (e) => window.prevented.push(e.defaultPrevented));
      });
      // key -> the last character the game reads (extended keys: the scan code)
      const cases = [
        ['a', 97],
        ['Shift+A', 65],
        ['Space', 32],
        ['Backspace', 8],
        ['Enter', 13],
        ['ArrowDown', 0x50],
        ['PageUp', 0x49],
        ['Delete', 0x53],
        ['F5', 0x3f],
        ['F10', 0x44],
      ];
      for (const [key, lastKey] of cases) {
        await page.evaluate(() => (window.prevented = []));
        await page.keyboard.press(key);
        await waitFrames(page, 2);
        assert.equal((await state(page)).lastKey, lastKey, key);
        const prevented = await page.evaluate(() => window.prevented);
        assert.equal(prevented.at(-1), true, `${key}: the browser's default is prevented`);
      }
      // A browser key stays the browser's: nothing typed, nothing prevented.
      await page.evaluate(() => (window.prevented = []));
      await page.keyboard.press('F12');
      await waitFrames(page, 2);
      assert.equal((await state(page)).lastKey, 0x44);
      assert.deepEqual(await page.evaluate(() => window.prevented), [false]);
    }));
});

describe('pacing', () => {
  // At x 56 the player stands between the first two columns, where no drop
  // can be caught, so no drink pictures hold the frames up.
  async function playAtGap(page) {
    await startPlaying(page);
    const at = await overGamePixel(page, 56, 100);
    await page.mouse.move(at.x, at.y);
    await waitFrames(page, 10);
  }

  // Frames, real time and the real time the host let go (more than two
  // frames behind, as on a loaded machine) over `ms`, after `stallMs` of a
  // page thread held busy. The pace is told from the time not let go, so
  // that a machine busy beside the test cannot change the figure.
  function framesOver(page, ms, stallMs = 0) {
    return page.evaluate(
      ([ms, stallMs]) =>
        new Promise((done) => {
          const b = window.brodenhaim;
          const f0 = b.frames;
          const lost0 = b.lostMs;
          const t0 = performance.now();
          while (performance.now() < t0 + stallMs) {
            // busy, as a throttled tab is held up
          }
          setTimeout(
            () => done({ frames: b.frames - f0, ms: performance.now() - t0, lostMs: b.lostMs - lost0 }),
            ms,
          );
        }),
      [ms, stallMs],
    );
  }

  // The frames that the time not let go holds, give or take the two
  // frames the host may lag at either end.
  const kFrameMs = 1000 / 70.086;
  function expectPace(run) {
    const due = (run.ms - run.lostMs) / kFrameMs;
    assert.ok(Math.abs(run.frames - due) <= 4, `${run.frames} frames where ${due.toFixed(1)} were due`);
  }

  test('the game runs at 70.086 frames a second', () =>
    withGame('?seed=7', async (page) => {
      await playAtGap(page);
      const run = await framesOver(page, 4000);
      const rate = (run.frames * 1000) / (run.ms - run.lostMs);
      console.log(`# frame rate ${rate.toFixed(2)} frames a second (${run.lostMs.toFixed(0)} ms let go)`);
      assert.ok(run.lostMs < run.ms / 2, `${run.lostMs} of ${run.ms} ms let go`);
      expectPace(run);
    }));

  test('after the page is held up, the game goes on without a burst of frames', () =>
    withGame('?seed=7', async (page) => {
      await playAtGap(page);
      // A second held up is let go, not made up for with a burst of frames.
      const run = await framesOver(page, 200, 1000);
      assert.ok(run.lostMs >= 1000 - 3 * kFrameMs, `only ${run.lostMs.toFixed(0)} ms of the stall let go`);
      expectPace(run);
    }));
});

describe('picture', () => {
  test('the canvas is the largest centred 4:3 box in the play area, with no blended colours', async () => {
    // viewport -> whether the picture's width or its height fills the play area
    const cases = [
      [{ width: 1024, height: 576 }, 'height'],
      [{ width: 1280, height: 720 }, 'height'],
      [{ width: 700, height: 900 }, 'width'],
      [{ width: 2000, height: 500 }, 'height'],
    ];
    for (const [viewport, fills] of cases) {
      await withGame(
        '?seed=7',
        async (page) => {
          await waitPhase(page, 'title');
          const box = await canvasBox(page);
          const area = await page.locator('#stage').boundingBox();
          const name = `${viewport.width}x${viewport.height}`;
          assert.ok(area.height >= viewport.height * 0.8, `${name}: the play area takes most of the page`);
          const width = Math.floor(Math.min(area.width, (area.height * 4) / 3));
          assert.deepEqual({ width: box.width, height: box.height }, { width, height: Math.floor((width * 3) / 4) }, name);
          assert.ok(area[fills] - box[fills] < 1, `${name}: the picture fills the play area's ${fills}`);
          assert.ok(Math.abs((box.x - area.x) * 2 + box.width - area.width) <= 2, `${name}: centred across`);
          assert.ok(Math.abs((box.y - area.y) * 2 + box.height - area.height) <= 2, `${name}: centred down`);

          // The title stands still: the colours the game drew against those
          // of the scaled picture on the screen.
          const shot = (await page.screenshot({ clip: box })).toString('base64');
          const { drawn, shown } = await page.evaluate(async (png) => {
            const colours = (source) => {
              const copy = new OffscreenCanvas(source.width, source.height).getContext('2d', {
                willReadFrequently: true,
              });
              copy.drawImage(source, 0, 0);
              const data = copy.getImageData(0, 0, source.width, source.height).data;
              const set = new Set();
              for (let i = 0; i < data.length; i += 4) {
                set.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
              }
              return [...set];
            };
            const image = new Image();
            image.src = 'data:image/png;base64,' + png;
            await image.decode();
            return { drawn: colours(document.getElementById('screen')), shown: colours(image) };
          }, shot);
          const picture = new Set(drawn);
          assert.ok(picture.size > 16, `${name}: the title has its colours`);
          const strangers = shown.filter((c) => !picture.has(c));
          assert.equal(strangers.length, 0, `${name}: colours on the screen that the game did not draw`);
        },
        { viewport },
      );
    }
  });
});

describe('replay', () => {
  test('with the same seed and script, the page and the headless host go through the same states', () =>
    withGame('?seed=1234&script=fixtures/replay.txt&trace', async (page) => {
      const dir = mkdtempSync(join(tmpdir(), 'brodenhaim-web-'));
      const stateFile = join(dir, 'state.jsonl');
      execFileSync(headlessExe, [
        '--headless',
        '--seed',
        '1234',
        '--script',
        join(fixtures, 'replay.txt'),
        '--state',
        stateFile,
      ]);
      const expected = readFileSync(stateFile, 'utf8');
      await waitPhase(page, 'ended', 30000);
      const ended = await page.evaluate(() => window.brodenhaim.ended);
      const lines = ended.trace.split('\n');
      const expectedLines = expected.split('\n');
      assert.ok(expectedLines.length > 100, 'the replay runs for a while');
      assert.equal(lines.length, expectedLines.length);
      for (let i = 0; i < expectedLines.length; ++i) {
        assert.equal(lines[i], expectedLines[i], `frame ${i + 1}`);
      }
    }));
});
