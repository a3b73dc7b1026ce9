// Figures of the page, printed: what the first visit transfers (served
// gzip-compressed, as a web server would), and the time from opening the
// page to the title picture on a first visit and on later ones (from the
// service worker's cache). Run by tests/web/run.sh --figures.
import { existsSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';
import { gzipSync } from 'node:zlib';

import { launchBrowser, site } from './support.mjs';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};
const kCompressed = new Set(['.html', '.js', '.css', '.wasm', '.webmanifest']);

// What the server sent, request by request: { path, status, bytes }.
let sent = [];
const server = createServer((request, response) => {
  const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  const file = normalize(join(site, path.slice(1) || 'index.html'));
  if (!file.startsWith(site) || !existsSync(file)) {
    response.writeHead(404).end();
    return;
  }
  // As a static server does: "not modified" when the browser has it.
  const modified = statSync(file).mtime.toUTCString();
  if (request.headers['if-modified-since'] === modified) {
    sent.push({ path, status: 304, bytes: 0 });
    response.writeHead(304).end();
    return;
  }
  let body = readFileSync(file);
  const headers = { 'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream', 'Last-Modified': modified };
  if (kCompressed.has(extname(file)) && /\bgzip\b/.test(request.headers['accept-encoding'] ?? '')) {
    body = gzipSync(body, { level: 9 });
    headers['Content-Encoding'] = 'gzip';
  }
  sent.push({ path, status: 200, bytes: body.length });
  response.writeHead(200, headers).end(body);
});
await new Promise((done) => server.listen(0, '127.0.0.1', done));
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await launchBrowser();

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// One visit: the time to the title (ms since the page's navigation began).
async function visit(page) {
  await page.goto(`${origin}/?seed=7`);
  await page.waitForFunction(() => window.brodenhaim.phase === 'title', null, { timeout: 30000 });
  return page.evaluate(() => window.brodenhaim.at.title);
}

function bodyBytes(list) {
  return list.reduce((sum, r) => sum + r.bytes, 0);
}

const runs = 5;
const first = [];
const again = [];
let firstSent = null;
let againSent = null;
for (let i = 0; i < runs; ++i) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  sent = [];
  first.push(await visit(page));
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 15000 });
  firstSent ??= sent;
  sent = [];
  again.push(await visit(page));
  await page.waitForTimeout(500); // the browser's look for a new worker
  againSent ??= sent;
  await context.close();
}

console.log('first visit, as the server sent it (gzip where it helps; bodies only):');
for (const r of [...firstSent].sort((a, b) => b.bytes - a.bytes)) {
  console.log(`  ${String(r.bytes).padStart(8)} B  ${r.status}  ${r.path}`);
}
const total = bodyBytes(firstSent);
console.log(`  ${String(total).padStart(8)} B  in all (${(total / 1024).toFixed(1)} KiB)`);
console.log(`next visit: ${againSent.length} requests, ${bodyBytes(againSent)} B (${againSent.map((r) => `${r.path} ${r.status}`).join(', ')})`);
console.log(`time to the title, first visit: ${median(first).toFixed(0)} ms (median of ${runs})`);
console.log(`time to the title, next visits (from the cache): ${median(again).toFixed(0)} ms (median of ${runs})`);
await browser.close();
server.close();
