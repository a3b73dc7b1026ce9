// Figures of the page, printed: what the first visit transfers (served
// gzip-compressed, as a web server would), the time from opening the page
// to the title picture on a first visit and on later ones (from the
// service worker's cache), the CPU the page takes at the title and in play
// beside an idle page and a bare canvas page, and the cost of a frame of a
// replay at ?speed=max beside the native headless program's. Run by
// tests/web/run.sh --figures.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { demos, headlessExe, launchBrowser, startWebServer } from './support.mjs';

// The pages the game's page is measured against: one that does nothing,
// and one that puts a 320x200 picture on a canvas shown as the game's is,
// 70.086 times a second, and does nothing else.
const kIdlePage = '<!doctype html><html lang="en"><title>idle</title><p>An idle page.</p></html>';
const kBarePage = `<!doctype html><html lang="en"><title>bare</title>
<style>body{margin:0;background:#000}canvas{width:960px;height:600px;image-rendering:pixelated}</style>
<canvas width="320" height="200"></canvas><script>
const context = document.querySelector('canvas').getContext('2d', { alpha: false });
const image = new ImageData(320, 200);
for (let i = 0; i < image.data.length; i += 4) {
  image.data[i] = i % 251; image.data[i + 1] = i % 239; image.data[i + 2] = i % 233; image.data[i + 3] = 255;
}
const kFrameMs = 1000 / 70.086;
let next = performance.now();
function frame() {
  context.putImageData(image, 0, 0);
  next += kFrameMs;
  setTimeout(frame, Math.max(0, next - performance.now()));
}
frame();
</script></html>`;

// What the server sent, request by request: { path, status, bytes }.
let sent = [];
const { server, origin } = await startWebServer({
  pages: { '/figures/idle.html': kIdlePage, '/figures/bare.html': kBarePage },
  onSent: (r) => sent.push(r),
});
const browser = await launchBrowser();

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// --- transfer and time to the title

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

// --- CPU

// The CPU time of every thread of the browser's processes (the children of
// this one), in ns, from the scheduler's own accounts.
function browserCpuNs() {
  const parents = new Map();
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      parents.set(pid, stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    } catch {
      // gone meanwhile
    }
  }
  const ours = (pid) => {
    for (let p = pid; p && p !== '0' && p !== '1'; p = parents.get(p)) {
      if (p === String(process.pid)) {
        return p !== pid;
      }
    }
    return false;
  };
  let ns = 0;
  for (const pid of parents.keys()) {
    if (!ours(pid)) {
      continue;
    }
    try {
      for (const tid of readdirSync(`/proc/${pid}/task`)) {
        ns += Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
      }
    } catch {
      // gone meanwhile
    }
  }
  return ns;
}

const kCpuMs = 6000;
// The browser's CPU, in % of one core, over kCpuMs with the page as
// `ready` leaves it.
async function cpuOf(address, ready = async () => {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  await page.goto(`${origin}/${address}`);
  await ready(page);
  await page.waitForTimeout(1000); // the start-up's work done
  const cpu0 = browserCpuNs();
  const t0 = process.hrtime.bigint();
  await page.waitForTimeout(kCpuMs);
  const cpu = browserCpuNs() - cpu0;
  const wall = Number(process.hrtime.bigint() - t0);
  await context.close();
  return (100 * cpu) / wall;
}

const phase = (p) => (page) => page.waitForFunction((p) => window.brodenhaim.phase === p, p, { timeout: 30000 });
async function playing(page) {
  await phase('title')(page);
  // At x 56 the player stands between the first two columns, where no drop
  // is caught: the frames are the plain ones.
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.move(box.x + (56.5 * box.width) / 320, box.y + box.height / 2);
  await page.keyboard.press('Enter');
  await phase('play')(page);
}

const cpu = {
  idle: await cpuOf('figures/idle.html'),
  bare: await cpuOf('figures/bare.html'),
  title: await cpuOf('?seed=7', phase('title')),
  play: await cpuOf('?seed=7', playing),
};
console.log(`CPU of the browser, % of one core over ${kCpuMs / 1000} s:`);
console.log(`  title ${cpu.title.toFixed(1)} %  beside an idle page ${cpu.idle.toFixed(1)} %  (aim: within 0.5)`);
console.log(`  play  ${cpu.play.toFixed(1)} %  beside a bare canvas page ${cpu.bare.toFixed(1)} %`);

// --- the cost of a frame

// A replay at ?speed=max: the time from its first frame to its end, over
// its frames; the best of three.
const demo = 'long_game.script';
let webFrameUs = Infinity;
let frames = 0;
for (let i = 0; i < 3; ++i) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  await page.goto(`${origin}/?script=demos/${demo}&speed=max`);
  await phase('ended')(page);
  const run = await page.evaluate(() => ({ ms: window.brodenhaim.at.ended - window.brodenhaim.at.play, frames: window.brodenhaim.frames }));
  frames = run.frames;
  webFrameUs = Math.min(webFrameUs, (run.ms * 1000) / run.frames);
  await context.close();
}
// Native: the same replay headless, less a run that ends at once (the
// program's start), the best of ten each.
function nativeMs(script) {
  let best = Infinity;
  for (let i = 0; i < 10; ++i) {
    const t0 = process.hrtime.bigint();
    spawnSync(headlessExe, ['--headless', '--script', script]);
    best = Math.min(best, Number(process.hrtime.bigint() - t0) / 1e6);
  }
  return best;
}
const scratch = mkdtempSync(join(tmpdir(), 'brodenhaim-figures-'));
const atOnce = join(scratch, 'at-once.script');
writeFileSync(atOnce, '0 key space\n1 key esc\n');
const nativeFrameUs = ((nativeMs(join(demos, demo)) - nativeMs(atOnce)) * 1000) / frames;
rmSync(scratch, { recursive: true });
console.log(`a frame of ${demo} (${frames} frames): page at ?speed=max ${webFrameUs.toFixed(1)} µs, native headless ${nativeFrameUs.toFixed(1)} µs, ${(webFrameUs / nativeFrameUs).toFixed(1)}x (aim: within 4x)`);
await browser.close();
server.close();
