// What the browser tests share: a static server for the built page and the
// fixtures, headless Chromium, and a page whose errors are collected.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { delimiter, extname, join, normalize, resolve } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

import { chromium } from 'playwright-core';

const here = fileURLToPath(new URL('.', import.meta.url));
export const repo = resolve(here, '../..');
export const site = process.env.BRODENHAIM_SITE ?? join(repo, 'build/web/site');
export const headlessExe = process.env.BRODENHAIM_EXE ?? join(repo, 'build/web-native/brodenhaim');
export const fixtures = join(here, 'fixtures');
export const demos = join(repo, 'tests/demos');
export const digestCompare = process.env.DIGEST_COMPARE ?? join(repo, 'build/web-native/digest_compare');

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8',
  '.script': 'text/plain; charset=utf-8',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
  '.gz': 'application/gzip',
};

// Serves the site (or another folder) at /, the fixtures at /fixtures/ and
// the demo corpus at /demos/, on 127.0.0.1.
export async function startServer(siteRoot = site) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const [root, rest] = path.startsWith('/fixtures/')
      ? [fixtures, path.slice(10)]
      : path.startsWith('/demos/')
        ? [demos, path.slice(7)]
        : [siteRoot, path.slice(1)];
    const file = normalize(join(root, rest || 'index.html'));
    if (!file.startsWith(root) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

// Serves the site (and the demo corpus at /demos/) on 127.0.0.1 as a web
// server would: gzip-compressed where that helps, and "not modified" for
// what the browser has. `pages` are paths answered with HTML of their own;
// `onSent` is told of every answer ({ path, status, bytes }). For the
// figures, not the tests.
const kCompressed = new Set(['.html', '.js', '.css', '.wasm', '.webmanifest']);
export async function startWebServer({ pages = {}, onSent = () => {} } = {}) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    if (Object.hasOwn(pages, path)) {
      response.writeHead(200, { 'Content-Type': kTypes['.html'] }).end(pages[path]);
      return;
    }
    const [root, rest] = path.startsWith('/demos/') ? [demos, path.slice(7)] : [site, path.slice(1)];
    const file = normalize(join(root, rest || 'index.html'));
    if (!file.startsWith(root) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    const modified = statSync(file).mtime.toUTCString();
    if (request.headers['if-modified-since'] === modified) {
      onSent({ path, status: 304, bytes: 0 });
      response.writeHead(304).end();
      return;
    }
    let body = readFileSync(file);
    const headers = { 'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream', 'Last-Modified': modified };
    if (kCompressed.has(extname(file)) && /\bgzip\b/.test(request.headers['accept-encoding'] ?? '')) {
      body = gzipSync(body, { level: 9 });
      headers['Content-Encoding'] = 'gzip';
    }
    onSent({ path, status: 200, bytes: body.length });
    response.writeHead(200, headers).end(body);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

export function findChromium() {
  if (process.env.CHROMIUM) {
    return process.env.CHROMIUM;
  }
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      if (dir && existsSync(join(dir, name))) {
        return join(dir, name);
      }
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM to its path)');
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: findChromium(),
    args: [
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      '--disable-quic',
      '--force-color-profile=srgb',
    ],
  });
}

// A fresh page at `query` on the game's site; every error it shows (page
// errors, console errors and warnings, failed requests) is kept in
// `problems`.
export async function openGame(browser, origin, query = '', viewport = { width: 1280, height: 720 }, options = {}) {
  const context = await browser.newContext({ viewport, ...options });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warning') {
      problems.push(`console ${m.type()}: ${m.text()}`);
    }
  });
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  page.on('response', (r) => {
    if (r.status() >= 400) {
      problems.push(`HTTP ${r.status()}: ${r.url()}`);
    }
  });
  await page.goto(`${origin}/${query}`);
  return { page, context, problems, close: () => context.close() };
}

// Runs `body` on a fresh page of the game and then checks that the page
// showed no error but those matching a pattern of `allow`. `options` are
// the browser context's (touch, a phone's viewport).
export async function withPage(browser, origin, query, body, { viewport, allow = [], options } = {}) {
  const game = await openGame(browser, origin, query, viewport, options);
  try {
    await body(game.page, game);
    const problems = game.problems.filter((p) => !allow.some((pattern) => pattern.test(p)));
    assert.deepEqual(problems, [], 'the page showed errors');
  } finally {
    await game.close();
  }
}

// The bound is for a page that never gets there, not a pace: a busy
// machine may take far longer than a quiet one.
export function waitPhase(page, phase, timeout = 60000) {
  return page.waitForFunction((p) => window.brodenhaim.phase === p, phase, { timeout });
}

// Waits until the game has run `n` more frames.
export async function waitFrames(page, n) {
  const start = await page.evaluate(() => window.brodenhaim.frames);
  await page.waitForFunction((f) => window.brodenhaim.frames >= f, start + n);
}

export function state(page) {
  return page.evaluate(() => window.brodenhaim.state());
}

export function pointer(page) {
  return page.evaluate(() => window.brodenhaim.pointer());
}

export function canvasBox(page) {
  return page.locator('#screen').boundingBox();
}

// The whole CSS pixel nearest the middle of game pixel n, `scale` CSS
// pixels a game pixel, that is still inside it.
function wholeInside(n, scale) {
  const near = Math.round((n + 0.5) * scale);
  return near >= (n + 1) * scale ? near - 1 : near;
}

// The page position over the middle of game pixel (x, y).
export async function overGamePixel(page, x, y) {
  const box = await canvasBox(page);
  return {
    x: box.x + wholeInside(x, box.width / 320),
    y: box.y + wholeInside(y, box.height / 200),
  };
}

// The title is up and a key has started the game.
export async function startPlaying(page) {
  await waitPhase(page, 'title');
  await page.keyboard.press('Enter');
  await waitPhase(page, 'play');
}

// Fingers on a touch screen, through the browser's own touch input: each
// call moves the fingers given ({ id, x, y } in page pixels) and keeps the
// others where they are.
export async function touchScreen(page) {
  const cdp = await page.context().newCDPSession(page);
  const down = new Map();
  const send = (type, points) =>
    cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map((t) => ({ id: t.id, x: t.x, y: t.y })) });
  return {
    async start(finger) {
      down.set(finger.id, finger);
      await send('touchStart', [...down.values()]);
    },
    async move(finger) {
      down.set(finger.id, finger);
      await send('touchMove', [...down.values()]);
    },
    // A finger lifted: the browser is sent the one that ends.
    async end(id) {
      const finger = down.get(id);
      down.delete(id);
      await send('touchEnd', [finger]);
    },
  };
}

// The page position of the middle of an element.
export async function middleOf(page, selector) {
  const box = await page.locator(selector).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// The site served and one browser for all the tests of a file, started
// before the first and closed after the last. The fields of the result are
// set once the tests begin; `withGame` runs `withPage` on them.
export function siteAndBrowser() {
  const web = {};
  before(async () => {
    ({ server: web.server, origin: web.origin } = await startServer());
    web.browser = await launchBrowser();
  });
  after(async () => {
    await web.browser?.close();
    web.server?.close();
  });
  web.withGame = (query, body, options) => withPage(web.browser, web.origin, query, body, options);
  return web;
}
