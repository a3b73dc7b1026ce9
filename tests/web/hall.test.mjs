// The page's hall of fame in headless Chromium: a game played is kept in
// the browser, the name asked once, the ten best shown with the new entry
// marked; Download gives a script that the headless host replays to the
// same end; Watch plays it again in the page; and all of it offline.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { headlessExe, siteAndBrowser, startPlaying, waitFrames, waitPhase } from './support.mjs';

const web = siteAndBrowser();

async function playShortGame(page) {
  await startPlaying(page);
  await waitFrames(page, 20);
  await page.keyboard.press('Escape');
  await waitPhase(page, 'ended');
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
