// The page's hall of fame in headless Chromium: a game played is kept in
// the browser, the name asked once, the ten best shown with the new entry
// marked; Download gives a script that the headless host replays to the
// same end; Watch plays it again in the page; a script dropped on the page
// is replayed and offered; the table goes out as one file and comes back
// only as far as its replays bear it out; and all of it offline.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { demos, headlessExe, middleOf, siteAndBrowser, startPlaying, waitFrames, waitPhase } from './support.mjs';

const web = siteAndBrowser();

async function playShortGame(page) {
  await startPlaying(page);
  await waitFrames(page, 20);
  await page.keyboard.press('Escape');
  await waitPhase(page, 'ended');
}

// A file dropped on the page as the browser drops one, through its own drag
// and drop, over the middle of `selector`.
async function dropFile(page, selector, path) {
  const cdp = await page.context().newCDPSession(page);
  const { x, y } = await middleOf(page, selector);
  const data = { items: [], files: [path], dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await cdp.send('Input.dispatchDragEvent', { type, x, y, data });
  }
  await cdp.detach();
}

function hallStatus(page, pattern) {
  return page.waitForFunction((p) => new RegExp(p).test(document.getElementById('hall-status').textContent), pattern.source);
}

function rows(page) {
  return page.$$eval('#hall-table tbody tr', (trs) =>
    trs.map((tr) => ({ cells: Array.from(tr.cells).slice(0, 5).map((td) => td.textContent), marked: tr.className === 'new' })),
  );
}

describe('hall of fame', () => {
  test('a played game is kept, named once, downloaded and watched', () =>
    web.withGame('?seed=7', async (page) => {
      await playShortGame(page);
      await page.waitForSelector('#hall-table tbody tr');
      assert.equal(await page.isVisible('#hall-name'), true, 'the name is asked');
      await page.fill('#hall-name-input', 'Zed');
      await page.click('#hall-name button');
      await page.waitForFunction(() => document.querySelector('#hall-table tbody tr td:nth-child(2)')?.textContent === 'Zed');
      const shown = await rows(page);
      assert.equal(shown.length, 1);
      assert.equal(shown[0].marked, true);
      assert.deepEqual(shown[0].cells.slice(0, 4), ['1', 'Zed', '0', '1']);
      const ended = await page.evaluate(() => window.brodenhaim.ended);

      // The download is a script: the headless host plays it to the same end.
      const record = await page.evaluate(async () => {
        const link = document.querySelector('#hall-table tbody tr a[download]');
        return (await fetch(link.href)).text();
      });
      assert.match(record, /^# brodenhaim-replay 1\n# game-version \S+\n# date \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\n# player Zed\n# result score 0 level 1 frames \d+ exit 0 state [0-9a-f]{16}\n# digest-every 500\nseed 7\n/);
      const dir = mkdtempSync(join(tmpdir(), 'brodenhaim-hall-'));
      writeFileSync(join(dir, 'game.txt'), record);
      execFileSync(headlessExe, ['--headless', '--script', join(dir, 'game.txt'), '--state', join(dir, 'state.jsonl')]);
      const states = readFileSync(join(dir, 'state.jsonl'), 'utf8').trim().split('\n');
      assert.deepEqual(JSON.parse(states.at(-1)), JSON.parse(ended.state), 'the headless replay ends as the page did');

      // Watch plays it in the page to the same end, and keeps nothing more.
      await page.click('#hall-table tbody tr button');
      await waitPhase(page, 'play');
      await waitPhase(page, 'ended', 20000);
      const watched = await page.evaluate(() => window.brodenhaim.ended);
      assert.deepEqual(JSON.parse(watched.state), JSON.parse(ended.state));
      assert.equal(await page.evaluate(() => window.brodenhaimHall.kept), 1);

      // The name is asked once: the next game is kept under it.
      await page.click('#again');
      await playShortGame(page);
      await page.waitForFunction(() => document.querySelectorAll('#hall-table tbody tr').length === 2);
      assert.equal(await page.isVisible('#hall-name'), false);
      const two = await rows(page);
      assert.deepEqual(two.map((r) => r.cells[1]), ['Zed', 'Zed']);
      assert.deepEqual(two.map((r) => r.marked), [false, true], 'the earlier of a tie first, the new one marked');
    }));

  test('a script dropped on the page is replayed and offered at the score its replay gives', () =>
    web.withGame('?speed=max', async (page) => {
      // While a game runs, a dropped script waits for its end.
      await waitPhase(page, 'title');
      await dropFile(page, '#screen', join(demos, 'window_game.script'));
      await hallStatus(page, /^window_game\.script can be replayed once this game has ended \(Esc ends it\)\.$/);
      await page.keyboard.press('Enter');
      await waitPhase(page, 'play');
      await page.keyboard.press('Escape');
      await waitPhase(page, 'ended');

      await dropFile(page, '#text', join(demos, 'window_game.script'));
      await page.waitForSelector('#hall-offer:not([hidden])', { timeout: 60000 });
      assert.equal(await page.evaluate(() => window.brodenhaim.phase), 'ended');
      await page.click('#hall-offer');
      await page.waitForFunction(() => document.querySelectorAll('#hall-table tbody tr').length === 2);
      assert.deepEqual((await rows(page))[0].cells.slice(1, 4), ['Player', '1425', '9']);

      // Its record with the score edited is offered at what its replay
      // gives: the score it claims counts for nothing.
      const record = await page.evaluate(async () => (await fetch(document.querySelector('#hall-table tbody tr a[download]').href)).text());
      const edited = join(mkdtempSync(join(tmpdir(), 'brodenhaim-hall-')), 'edited.txt');
      writeFileSync(edited, record.replace(/^# result score 1425 /m, '# result score 9999 '));
      await dropFile(page, '#text', edited);
      await page.waitForSelector('#hall-offer:not([hidden])', { timeout: 60000 });
      await page.click('#hall-offer');
      await page.waitForFunction(() => document.querySelectorAll('#hall-table tbody tr').length === 3);
      assert.deepEqual((await rows(page)).slice(0, 2).map((r) => r.cells.slice(1, 4)), [['Player', '1425', '9'], ['Player', '1425', '9']]);
    }));

  test('the table goes out as one file and comes back game by game, each replayed', () =>
    web.withGame('?speed=max&script=/demos/esc_early.script', async (first) => {
      // Two games in the first browser: the page's own replay, kept as
      // played, and a script opened with the file button and kept.
      await first.waitForSelector('#hall-name:not([hidden])');
      await first.fill('#hall-name-input', 'Ann');
      await first.click('#hall-name button');
      await first.waitForFunction(() => document.querySelector('#hall-table tbody td:nth-child(2)')?.textContent === 'Ann');
      await first.setInputFiles('#hall-file', join(demos, 'window_game.script'));
      await first.waitForSelector('#hall-offer:not([hidden])', { timeout: 60000 });
      await first.click('#hall-offer');
      await first.waitForFunction(() => document.querySelectorAll('#hall-table tbody tr').length === 2);
      const table = (await rows(first)).map((r) => r.cells);
      const [download] = await Promise.all([first.waitForEvent('download'), first.click('#hall-export')]);
      const exported = readFileSync(await download.path(), 'utf8');

      // A browser that has kept nothing takes the file dropped on the page.
      const dir = mkdtempSync(join(tmpdir(), 'brodenhaim-hall-'));
      writeFileSync(join(dir, 'brodenhaim-hall.json'), exported);
      await web.withGame('', async (page) => {
        await waitPhase(page, 'title');
        assert.equal(await page.isVisible('#hall'), false);
        await dropFile(page, '#screen', join(dir, 'brodenhaim-hall.json'));
        await hallStatus(page, /^brodenhaim-hall\.json: 2 games kept, 0 refused\.$/);
        assert.deepEqual((await rows(page)).map((r) => r.cells), table, 'the same table');

        // What a file claims counts for nothing: a game with an edited
        // score is the same game, already here. Games that cannot be kept
        // are refused, each with a line; nothing changes.
        const importing = (name, text) => page.setInputFiles('#hall-import-file', { name, mimeType: 'application/json', buffer: Buffer.from(text) });
        const bundle = JSON.parse(exported);
        const [early, later] = bundle.games;
        const edited = [
          { ...later, score: 9999 },
          { ...later, record: later.record.replace(/^# result score \d+/m, '# result score 9999') },
          { ...later, record: later.record.replace(/^\d+ key esc\n/m, '') },
          { ...early, record: early.record.replace(/^seed \d+\n/m, '') },
          { ...early, record: 'seed 7\n0 key esc\n' },
          early,
        ];
        await importing('edited.json', JSON.stringify({ ...bundle, games: edited }));
        await hallStatus(page, /^edited\.json: 0 games kept, 3 refused, 3 already here\.$/);
        assert.deepEqual(await page.$$eval('#hall-refusals li', (lis) => lis.map((li) => li.textContent)), [
          'Game 3 (Ann, score 1425) is not a finished game (its replay ends with exit code 255 after 3752 frames).',
          'Game 4 (Ann, score 240) has no seed line: its game cannot be replayed.',
          'Game 5 (Ann, score 240) has no replay record.',
        ]);
        assert.deepEqual((await rows(page)).map((r) => r.cells), table);

        // A damaged file is one line, and the table stays as it was.
        await importing('cut.json', exported.slice(0, exported.length / 2));
        await hallStatus(page, /^Cannot import cut\.json: it is not an exported hall of fame \(another kind of file, or damaged\); nothing of it is kept\.$/);
        assert.equal(await page.locator('#hall-refusals li').count(), 0);
        assert.deepEqual((await rows(page)).map((r) => r.cells), table);
      });
    }));

  test('offline, games are kept and shown as online', () =>
    web.withGame('?seed=9', async (page, game) => {
      await waitPhase(page, 'title');
      await page.waitForFunction(() => navigator.serviceWorker?.controller != null, null, { timeout: 20000 });
      await game.context.setOffline(true);
      await page.reload();
      await playShortGame(page);
      await page.waitForSelector('#hall-table tbody tr');
      assert.equal((await rows(page)).length, 1);
      assert.equal(await page.evaluate(() => window.brodenhaimHall.refused), null);
    }, { allow: [/request failed|ERR_INTERNET_DISCONNECTED/] }));

  // As a private window or a full quota refuses it: one line, and the game
  // goes on as without a store.
  test('a store the browser refuses is one line and the game plays on', async () => {
    const context = await web.browser.newContext();
    try {
      await context.addInitScript(() => {
        indexedDB.open = () => {
          throw new DOMException('the store is closed to this page', 'InvalidStateError');
        };
      });
      const page = await context.newPage();
      await page.goto(`${web.origin}/?seed=7`);
      await playShortGame(page);
      await page.waitForFunction(() => document.getElementById('hall-status').textContent !== '');
      assert.equal(
        await page.textContent('#hall-status'),
        'This browser does not keep games here (the store is closed to this page); the game plays on.',
      );
      assert.equal(await page.isVisible('#again'), true);
      await page.click('#again');
      await startPlaying(page);
    } finally {
      await context.close();
    }
  });
});
