// The page around the game: what it says and links to, its metadata and
// pictures, the keyboard's focus, fullscreen, play again, the text screen's
// characters, and the game offline from the second visit on, with nothing
// asked of another origin.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import {
  canvasBox,
  openGame,
  repo,
  site,
  siteAndBrowser,
  startPlaying,
  startServer,
  state,
  waitFrames,
  waitPhase,
} from './support.mjs';

const web = siteAndBrowser();

const { withGame } = web;

// The colours of an image at `address` of the page, and of the canvas, as
// 0xRRGGBB numbers: { width, height, pixels } each.
// The files a site's service worker keeps, as its build wrote them.
function workerFiles(root) {
  const worker = readFileSync(join(root, 'sw.js'), 'utf8');
  return [...worker.matchAll(/^ {2}'([^']+)',$/gm)].map((m) => m[1]).filter((f) => f !== './');
}

// The service worker of a site folder written again for these files, as
// the build writes it.
function writeWorker(root, files) {
  execFileSync('cmake', [
    `-DSITE=${root}`,
    `-DFILES=${files.join(',')}`,
    `-DTEMPLATE=${join(repo, 'hosts/web/service_worker.js.in')}`,
    `-DOUTPUT=${join(root, 'sw.js')}`,
    '-P',
    join(repo, 'hosts/web/service_worker.cmake'),
  ]);
}

function pixelsOf(page, address) {
  return page.evaluate(async (address) => {
    const read = (source, width, height) => {
      const copy = new OffscreenCanvas(width, height).getContext('2d', { willReadFrequently: true });
      copy.drawImage(source, 0, 0);
      const data = copy.getImageData(0, 0, width, height).data;
      const pixels = [];
      for (let i = 0; i < data.length; i += 4) {
        pixels.push((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
      }
      return { width, height, pixels };
    };
    const image = new Image();
    image.src = address;
    await image.decode();
    const screen = document.getElementById('screen');
    return { image: read(image, image.naturalWidth, image.naturalHeight), screen: read(screen, 320, 200) };
  }, address);
}

describe('the page', () => {
  test('says what the game is and how to play it, and links to the source and the DOS download', () =>
    withGame('?seed=7', async (page) => {
      await waitPhase(page, 'title');
      assert.equal(await page.locator('h1').innerText(), 'BRODENHAIM RAIDER');
      const controls = await page.locator('#controls').innerText();
      for (const words of [/mouse steers/i, /left\/right button throws/i, /any key starts/i, /esc ends/i, /tab leaves the picture/i]) {
        assert.match(controls, words);
      }
      const href = await page.locator('a', { hasText: 'Source' }).getAttribute('href');
      assert.doesNotMatch(href, /^[a-z]+:|^\/\//i, 'a relative link');
      const source = await page.evaluate(async (href) => {
        const r = await fetch(href);
        return { ok: r.ok, start: [...new Uint8Array(await r.arrayBuffer()).slice(0, 2)] };
      }, href);
      assert.deepEqual(source, { ok: true, start: [0x1f, 0x8b] }, 'the source as a gzip archive');
      const dosHref = await page.locator('a', { hasText: 'For DOS' }).getAttribute('href');
      assert.doesNotMatch(dosHref, /^[a-z]+:|^\/\//i, 'a relative link');
      const dos = await page.evaluate(async (href) => {
        const r = await fetch(href);
        return { ok: r.ok, start: [...new Uint8Array(await r.arrayBuffer()).slice(0, 4)] };
      }, dosHref);
      assert.deepEqual(dos, { ok: true, start: [0x50, 0x4b, 0x03, 0x04] }, 'the DOS download as a zip archive');
      // Neither is kept offline, and both say so.
      for (const name of ['Source', 'For DOS']) {
        assert.match(await page.locator('a', { hasText: name }).getAttribute('title'), /needs the network/, name);
      }
    }));

  test('its description, preview picture, icons and manifest come from the game', () =>
    withGame('?seed=7', async (page) => {
      await waitPhase(page, 'title');
      const meta = (selector) => page.locator(selector).getAttribute('content');
      assert.match(await meta('meta[name=description]'), /drops/);
      assert.equal(await meta('meta[property="og:title"]'), 'Brodenhaim Raider');
      assert.match(await meta('meta[property="og:description"]'), /drops/);

      // The preview is the title picture as the game shows it, 5x6 a pixel.
      const preview = await meta('meta[property="og:image"]');
      assert.doesNotMatch(preview, /^[a-z]+:|^\/\//i, 'a relative address');
      const { image, screen } = await pixelsOf(page, preview);
      assert.deepEqual([image.width, image.height], [1600, 1200]);
      let differ = 0;
      for (let y = 0; y < 200; ++y) {
        for (let x = 0; x < 320; ++x) {
          for (const [dx, dy] of [[0, 0], [4, 5]]) {
            if (image.pixels[(y * 6 + dy) * 1600 + x * 5 + dx] !== screen.pixels[y * 320 + x]) {
              ++differ;
            }
          }
        }
      }
      assert.equal(differ, 0, 'preview pixels that are not the title picture');

      // The favicon and the manifest's icons: the drop, in colours of the
      // title picture (where the drop stands in the legend), on black.
      const titleColours = new Set(screen.pixels);
      const manifest = await page.evaluate(async () => {
        const link = document.querySelector('link[rel=manifest]');
        return (await fetch(link.href)).json();
      });
      assert.equal(manifest.name, 'Brodenhaim Raider');
      assert.ok(['fullscreen', 'standalone'].includes(manifest.display));
      assert.match(manifest.orientation, /landscape/);
      const favicon = await page.locator('link[rel=icon]').getAttribute('href');
      const icons = [{ src: favicon, sizes: '48x48' }, ...manifest.icons];
      assert.ok(manifest.icons.some((i) => i.sizes === '192x192') && manifest.icons.some((i) => i.sizes === '512x512'));
      for (const icon of icons) {
        const { image: picture } = await pixelsOf(page, icon.src);
        assert.equal(`${picture.width}x${picture.height}`, icon.sizes, icon.src);
        const colours = new Set(picture.pixels);
        assert.ok(colours.has(0) && colours.size >= 6, `${icon.src}: the drop's colours on black`);
        const strangers = [...colours].filter((c) => !titleColours.has(c));
        assert.deepEqual(strangers, [], `${icon.src}: colours that are not the game's`);
      }
    }));

  test('keys go to the game while the picture has the focus, and Tab leaves it unless the game holds the mouse', () =>
    withGame('?seed=7', async (page) => {
      await waitPhase(page, 'title');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the canvas has the focus at first');
      assert.equal(await page.getAttribute('#screen', 'tabindex'), '0');
      const active = () => page.evaluate(() => document.activeElement.id || document.activeElement.textContent);
      // At the title Tab leaves the picture, and does not start the game.
      await page.keyboard.press('Tab');
      assert.equal(await active(), 'fullscreen');
      assert.equal(await page.evaluate(() => window.brodenhaim.phase), 'title');
      await page.keyboard.press('Shift+Tab');
      assert.equal(await active(), 'screen');
      await page.keyboard.press('Enter');
      await waitPhase(page, 'play');

      // In play: from control to control and back to the picture.
      const reached = [];
      for (const key of ['Tab', 'Tab', 'Shift+Tab', 'Shift+Tab']) {
        await page.keyboard.press(key);
        reached.push(await active());
      }
      assert.deepEqual(reached, ['fullscreen', 'Source', 'fullscreen', 'screen']);
      await page.focus('#fullscreen');
      const lastKey = (await state(page)).lastKey;
      await page.keyboard.press('a');
      await waitFrames(page, 2);
      assert.equal((await state(page)).lastKey, lastKey, 'a key off the canvas is not the game\'s');

      // A click on the picture gives it the focus back and holds the
      // mouse: Tab is the game's then, until Esc lets the mouse go.
      const box = await canvasBox(page);
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await page.waitForFunction(() => document.pointerLockElement !== null);
      await page.keyboard.press('b');
      await page.keyboard.press('Tab');
      await waitFrames(page, 2);
      assert.equal((await state(page)).lastKey, 9);
      assert.equal(await active(), 'screen');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => document.pointerLockElement === null);
      await page.keyboard.press('Tab');
      assert.equal(await active(), 'fullscreen');
      assert.equal((await state(page)).lastKey, 9);
    }));

  test('a screen reader is told the score and lives as each life starts and at the end; axe finds nothing', () =>
    withGame('?seed=7&script=fixtures/lose.txt', async (page) => {
      assert.equal(await page.getAttribute('#said', 'aria-live'), 'polite');
      // The first load whole before the reload, so no request of it is cut.
      await page.waitForFunction(() => window.brodenhaim.phase !== 'loading');
      // All that is said, from the page's start.
      await page.addInitScript(() => {
        window.told = [];
        addEventListener('DOMContentLoaded', () => {
          const said = document.getElementById('said');
          new MutationObserver(() => window.told.push(said.textContent)).observe(said, { childList: true, subtree: true });
        });
      });
      await page.reload();
      await waitPhase(page, 'gameover', 120000);
      await page.keyboard.press('x');
      await waitPhase(page, 'ended', 30000);
      const end = JSON.parse(await page.evaluate(() => window.brodenhaim.ended.state));
      const told = await page.evaluate(() => window.told);
      assert.deepEqual(told.slice(0, 1), ['Score 0, 4 lives.']);
      assert.deepEqual(told.filter((t) => /(lives|life)\.$/.test(t)).map((t) => t.replace(/Score \d+, /, '')),
        ['4 lives.', '3 lives.', '2 lives.', '1 life.'], 'each life said as it starts');
      assert.deepEqual(told.slice(-2), [`Game over. Score ${end.score}.`, `The game has ended. Score ${end.score}.`]);

      await page.addScriptTag({ path: join(repo, 'tests/web/node_modules/axe-core/axe.min.js') });
      for (const when of ['ended', 'the next game']) {
        if (when === 'the next game') {
          await page.click('#again');
          await page.waitForFunction(() => window.brodenhaim.games === 2 && window.brodenhaim.phase !== 'loading');
        }
        const { violations } = await page.evaluate(() => window.axe.run(document));
        assert.deepEqual(violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`), [], when);
      }
    }));

  test('the fullscreen button puts the play area on the whole screen, the picture 4:3 and sharp', () =>
    withGame('?seed=7', async (page) => {
      await waitPhase(page, 'title');
      await page.evaluate(() => {
        window.asked = [];
        const real = Element.prototype.requestFullscreen;
        Element.prototype.requestFullscreen = function (...args) {
          window.asked.push(this.id);
          return real.apply(this, args);
        };
      });
      await page.click('#fullscreen');
      assert.deepEqual(await page.evaluate(() => window.asked), ['stage']);
      await page.waitForFunction(() => document.fullscreenElement?.id === 'stage');
      await page.waitForFunction(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        return r.width === Math.floor(Math.min(innerWidth, (innerHeight * 4) / 3));
      });
      const box = await canvasBox(page);
      assert.equal(box.height, Math.floor((box.width * 3) / 4));
      assert.ok(Number.isInteger(box.x) && Number.isInteger(box.y), 'on whole pixels');
      assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('screen')).imageRendering), 'pixelated');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the game keeps the keys');
      await page.evaluate(() => document.exitFullscreen());
      await page.waitForFunction(() => document.fullscreenElement === null);
    }));

  test('after the credits, Play again starts a fresh game at the title', () =>
    withGame('?seed=7', async (page) => {
      await waitPhase(page, 'title');
      const first = await state(page);
      await page.keyboard.press('Enter');
      await waitPhase(page, 'play');
      await waitFrames(page, 20);
      await page.keyboard.press('Escape');
      await waitPhase(page, 'ended');
      assert.equal(await page.locator('#again').isVisible(), true);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'again');
      await page.keyboard.press('Enter');
      await waitPhase(page, 'title');
      assert.equal(await page.evaluate(() => window.brodenhaim.games), 2);
      assert.deepEqual(await state(page), first, 'the first state of a game');
      assert.equal(await page.locator('#screen').isVisible(), true);
      assert.equal(await page.locator('#again').isHidden(), true);

      // The second game plays and ends as the first did, once.
      await page.keyboard.press('x');
      await waitPhase(page, 'play');
      await waitFrames(page, 5);
      await page.keyboard.press('Escape');
      await waitPhase(page, 'ended');
      const ended = await page.evaluate(() => window.brodenhaim.ended);
      assert.equal(ended.exitCode, 0);
      assert.equal(ended.rows.filter((row) => row !== '').length, 9);
    }));

  test('the text screen shows every code 0..255 as the PC\'s code page does', () =>
    withGame('?seed=7', async (page) => {
      await waitPhase(page, 'title');
      // Row r holds codes 32r .. 32r+31 from column 0, light grey on black.
      const shown = await page.evaluate(() => {
        const cells = new Uint8Array(80 * 25 * 2);
        for (let i = 0; i < 80 * 25; ++i) {
          cells[2 * i] = 32;
          cells[2 * i + 1] = 7;
        }
        for (let code = 0; code < 256; ++code) {
          cells[2 * ((code >> 5) * 80 + (code & 31))] = code;
        }
        window.brodenhaim.showTextScreen(cells, 9, 0);
        return document.getElementById('text').textContent.split('\n');
      });
      const codes = shown.slice(0, 8).map((row) => Array.from(row.slice(0, 32)));
      assert.ok(codes.every((row) => row.length === 32), 'one character a code');
      const at = (code) => codes[code >> 5][code & 31];
      // code -> what the screen shows
      const cases = [
        [0, ' '], [1, '\u263A'], [2, '\u263B'], [3, '\u2665'], [4, '\u2666'], [7, '\u2022'], [9, '\u25CB'],
        [10, '\u25D9'], [13, '\u266A'], [16, '\u25BA'], [24, '\u2191'], [27, '\u2190'], [31, '\u25BC'],
        [32, ' '], [48, '0'], [65, 'A'], [126, '~'], [127, '\u2302'], [128, '\u00C7'], [142, '\u00C4'],
        [156, '\u00A3'], [176, '\u2591'], [178, '\u2593'], [179, '\u2502'], [196, '\u2500'], [201, '\u2554'],
        [205, '\u2550'], [219, '\u2588'], [224, '\u03B1'], [227, '\u03C0'], [241, '\u00B1'], [248, '\u00B0'],
        [254, '\u25A0'], [255, '\u00A0'],
      ];
      for (const [code, ch] of cases) {
        assert.equal(at(code), ch, `code ${code}`);
      }
      const distinct = new Set(codes.flat());
      assert.equal(distinct.size, 255, 'every code its own character but the two blanks');
      assert.ok([...distinct].every((c) => c.codePointAt(0) >= 32 && !(c.codePointAt(0) >= 127 && c.codePointAt(0) < 160)),
        'no control characters');
    }));
});

describe('offline and on its own', () => {
  // A copy of the site served on its own, so that the test can take the
  // server away or put a new build in its place.
  async function ownSite() {
    const root = mkdtempSync(join(tmpdir(), 'brodenhaim-site-'));
    cpSync(site, root, { recursive: true });
    const served = await startServer(root);
    return { root, ...served };
  }

  async function stop(s) {
    s.server.closeAllConnections();
    await new Promise((done) => s.server.close(done));
  }

  function waitControlled(page) {
    return page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 15000 });
  }

  function cacheContents(page) {
    return page.evaluate(async () => {
      const out = {};
      for (const name of await caches.keys()) {
        const cache = await caches.open(name);
        out[name] = (await cache.keys()).map((r) => new URL(r.url).pathname).sort();
      }
      return out;
    });
  }

  test('after the first visit the game starts with the network gone', async () => {
    const own = await ownSite();
    const game = await openGame(web.browser, own.origin, '?seed=7');
    try {
      await waitPhase(game.page, 'title');
      await waitControlled(game.page);
      const kept = await cacheContents(game.page);
      const names = Object.keys(kept).filter((n) => n.startsWith('brodenhaim-'));
      assert.equal(names.length, 1);
      assert.match(names[0], /^brodenhaim-[0-9a-f]{16}$/);
      for (const f of ['/', '/page.js', '/page.css', '/brodenhaim.js', '/brodenhaim.wasm', '/manifest.webmanifest']) {
        assert.ok(kept[names[0]].includes(f), `${f} is kept`);
      }

      await stop(own);
      await game.context.setOffline(true);
      await game.page.goto(`${own.origin}/?seed=7`);
      await waitPhase(game.page, 'title');
      await startPlaying(game.page);
      await waitFrames(game.page, 10);
      const problems = game.problems.filter((p) => !/request failed|ERR_INTERNET_DISCONNECTED/.test(p));
      assert.deepEqual(problems, []);
    } finally {
      await game.close();
      own.server.close();
    }
  });

  // A new build of the site in place of the old: the page's script marks
  // itself, and the worker is written again from the files, as the build
  // writes it.
  function deployNewBuild(root) {
    writeFileSync(join(root, 'page.js'), readFileSync(join(root, 'page.js'), 'utf8') + "\nwindow.brodenhaimBuild = 'B';\n");
    writeWorker(root, workerFiles(root));
  }

  const build = (page) => page.evaluate(() => window.brodenhaimBuild ?? 'A');

  async function endGame(page) {
    await page.keyboard.press('Escape');
    await waitPhase(page, 'ended');
  }

  async function playToTheEnd(page) {
    await startPlaying(page);
    await waitFrames(page, 10);
    await endGame(page);
  }

  async function playAgain(page) {
    await page.click('#again');
    await startPlaying(page);
    await waitFrames(page, 10);
  }

  test('a new build never breaks an open tab: each tab plays on its own build until it takes the Reload', async () => {
    const own = await ownSite();
    const first = await openGame(web.browser, own.origin, '?seed=7');
    const second = await first.context.newPage();
    const problems = [];
    second.on('pageerror', (e) => problems.push(`second tab: ${e.message}`));
    try {
      await waitPhase(first.page, 'title');
      await waitControlled(first.page);
      await second.goto(`${own.origin}/?seed=7`);
      await waitControlled(second);
      const [oldName] = Object.keys(await cacheContents(first.page)).filter((n) => n.startsWith('brodenhaim-'));
      await startPlaying(second);

      deployNewBuild(own.root);
      // The first tab's game ends, and the page looks for a new build.
      await playToTheEnd(first.page);
      await first.page.waitForFunction(() => !document.getElementById('update').hidden, null, { timeout: 15000 });
      assert.match(await first.page.locator('#update').innerText(), /new version is ready/i);
      assert.equal(await second.locator('#update').isHidden(), true, 'not in the middle of a game');

      // Offline from here on: both builds are kept.
      await stop(own);
      await first.context.setOffline(true);
      await playAgain(first.page);
      assert.equal(await build(first.page), 'A', 'Play again plays the build the tab has');

      // The Reload: the first tab is the new build.
      await endGame(first.page);
      await first.page.click('#reload');
      await first.page.waitForFunction(() => window.brodenhaimBuild === 'B', null, { timeout: 15000 });
      await startPlaying(first.page);
      await waitFrames(first.page, 10);

      // The second tab, now under the new build's worker, still plays its own.
      await endGame(second);
      assert.equal(await second.locator('#update').isHidden(), true, 'the new build has taken over: nothing to offer');
      await playAgain(second);
      assert.equal(await build(second), 'A');
      assert.doesNotMatch(await second.evaluate(async () => (await fetch('page.js')).text()), /brodenhaimBuild/);
      const caches = Object.keys(await cacheContents(first.page)).filter((n) => n.startsWith('brodenhaim-'));
      assert.equal(caches.length, 2, 'both builds kept while a tab uses each');
      assert.ok(caches.includes(oldName));

      // Once no tab uses the old build, its cache goes.
      await second.close();
      await first.page.reload();
      await waitPhase(first.page, 'title');
      await first.page.waitForFunction(
        (oldName) => caches.keys().then((names) => !names.includes(oldName)),
        oldName,
        { timeout: 15000, polling: 200 },
      );
      assert.equal(await build(first.page), 'B');
      const left = first.problems.filter((p) => !/request failed|ERR_INTERNET_DISCONNECTED/.test(p));
      assert.deepEqual([...left, ...problems], []);
    } finally {
      await first.close();
      own.server.close();
    }
  });

  test('the cache is named after the content of every file it keeps', () => {
    // The worker as the build writes it, from a copy of the site.
    const kept = workerFiles(site);
    assert.ok(kept.includes('brodenhaim.wasm') && kept.includes('page.js'), kept.join(' '));
    const root = mkdtempSync(join(tmpdir(), 'brodenhaim-worker-'));
    cpSync(site, root, { recursive: true });
    const version = () => {
      writeWorker(root, kept);
      return readFileSync(join(root, 'sw.js'), 'utf8').match(/brodenhaim-[0-9a-f]{16}/)[0];
    };
    const built = readFileSync(join(site, 'sw.js'), 'utf8').match(/brodenhaim-[0-9a-f]{16}/)[0];
    assert.equal(version(), built, 'the same files, the same name');
    const seen = new Set([built]);
    for (const f of ['index.html', ...kept]) {
      writeFileSync(join(root, f), Buffer.concat([readFileSync(join(root, f)), Buffer.from(' ')]));
      const now = version();
      assert.ok(!seen.has(now), `${f} changed: a new name`);
      seen.add(now);
    }
  });

  test('nothing is asked of another origin, from the first picture to the second game', () =>
    withGame('?seed=7', async (page, game) => {
      const asked = [];
      game.context.on('request', (r) => asked.push(r.url()));
      await waitPhase(page, 'title');
      await page.reload();
      await startPlaying(page);
      await waitFrames(page, 30);
      await page.keyboard.press('Escape');
      await waitPhase(page, 'ended');
      await page.click('#again');
      await waitPhase(page, 'title');
      assert.ok(asked.length >= 5, `${asked.length} requests`);
      const strangers = asked.filter((url) => !url.startsWith(web.origin + '/'));
      assert.deepEqual(strangers, []);
      // Nor do the page's own files name another place.
      for (const f of ['index.html', 'page.js', 'page.css', 'manifest.webmanifest', 'sw.js']) {
        assert.doesNotMatch(readFileSync(join(site, f), 'utf8'), /(https?:)?\/\/[a-z0-9.-]+\.[a-z]{2,}/i, f);
      }
    }));
});
