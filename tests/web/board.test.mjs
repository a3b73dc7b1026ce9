// The page served by a real brodenhaim-server (its --site) in headless
// Chromium: a finished game sent from the hall of fame is replayed by the
// server and shown on its board, watched there (?game=ID) to the same end;
// the day's game goes to the daily board; a game sent offline waits and goes
// once the page is online; on a static site none of it shows.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, repo, site, startPlaying, startServer, waitFrames, waitPhase, withPage } from './support.mjs';

const serverExe = process.env.BRODENHAIM_SERVER_EXE ?? join(repo, 'build/gcc/brodenhaim-server');

// A board server on a free loopback port with its SQLite file in a
// temporary folder; its first line says the port.
async function startBoard() {
  const dir = mkdtempSync(join(tmpdir(), 'brodenhaim-board-'));
  const args = ['--port', '0', '--db', join(dir, 'board.sqlite'), '--site', site, '--no-rate-limit'];
  if (process.getuid?.() === 0) args.push('--allow-root');
  const child = spawn(serverExe, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const line = await new Promise((done, failed) => {
    createInterface({ input: child.stdout }).once('line', done);
    child.once('exit', (code) => failed(new Error(`the board server ended (${code})`)));
  });
  const port = Number(line.match(/:(\d+)\/$/)?.[1]);
  assert.ok(port > 0, line);
  return {
    origin: `http://127.0.0.1:${port}`,
    stop() {
      child.kill('SIGKILL');
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

async function playNamedGame(page, name) {
  await startPlaying(page);
  await waitFrames(page, 20);
  await page.keyboard.press('Escape');
  await waitPhase(page, 'ended');
  await page.waitForSelector('#hall-name:not([hidden])');
  await page.fill('#hall-name-input', name);
  await page.click('#hall-name button');
  await page.waitForFunction((n) => document.querySelector('#hall-table tbody tr td:nth-child(2)')?.textContent === n, name);
  return page.evaluate(() => window.brodenhaim.ended);
}

const sendButton = '#hall-table tbody tr button:text("Send to the board")';

function boardNames(page, table) {
  return page.$$eval(`#${table} tbody tr td:nth-child(2)`, (tds) => tds.map((td) => td.textContent));
}

describe('the board in the page', () => {
  const web = {};
  before(async () => {
    web.board = await startBoard();
    web.browser = await launchBrowser();
  });
  after(async () => {
    await web.browser?.close();
    web.board?.stop();
  });

  test('a game sent is on the board and watched to the same end', () =>
    withPage(web.browser, web.board.origin, '?seed=7', async (page) => {
      const ended = await playNamedGame(page, 'Zed');
      await page.waitForSelector('#board:not([hidden])');
      await page.click(sendButton);
      await page.waitForFunction(() => document.querySelectorAll('#board-open tbody tr').length === 1);
      assert.deepEqual(await boardNames(page, 'board-open'), ['Zed']);
      assert.match(await page.textContent('#board-status'), /number 1 on the open board/);

      await page.click('#board-open tbody tr a');
      await page.waitForURL(/\?game=\d+$/);
      await waitPhase(page, 'ended', 20000);
      const watched = await page.evaluate(() => window.brodenhaim.ended);
      assert.deepEqual(JSON.parse(watched.state), JSON.parse(ended.state));
      assert.equal(await page.evaluate(() => window.brodenhaimHall.kept), 0, 'a watched game is not kept again');
    }));

  test("the day's game goes to the daily board", async () => {
    const daily = await (await fetch(`${web.board.origin}/api/v1/daily`)).json();
    await withPage(web.browser, web.board.origin, `?seed=${daily.seed}`, async (page) => {
      await playNamedGame(page, 'Day');
      await page.waitForSelector('#board:not([hidden])');
      await page.click(sendButton);
      await page.waitForFunction(() => document.querySelectorAll('#board-daily tbody tr').length === 1);
      assert.deepEqual(await boardNames(page, 'board-daily'), ['Day']);
      assert.equal(await page.textContent('#board-daily-title'), `The daily board, ${daily.day}`);
    });
  });

  test('a game sent offline waits and goes once online', () =>
    withPage(
      web.browser,
      web.board.origin,
      '?seed=11',
      async (page, game) => {
        await playNamedGame(page, 'Later');
        await page.waitForSelector('#board:not([hidden])');
        // The first try's reading of the board is held until the page is
        // online again and has found the board once more: the game still
        // goes then, not only at the next reload.
        let release;
        const held = new Promise((done) => {
          release = done;
        });
        await game.context.route('**/api/v1/boards/**', async (route) => {
          await held;
          await route.continue();
        });
        await game.context.setOffline(true);
        await page.click(sendButton);
        await page.waitForFunction(() => window.brodenhaimBoard.queued === 1);
        await page.waitForFunction(() => /A game waits/.test(document.getElementById('board-status').textContent));
        assert.equal(await page.evaluate(() => localStorage.getItem('brodenhaim-board-queue') !== null), true);
        const daily = await page.evaluateHandle(() => window.brodenhaimBoard.daily);
        await game.context.setOffline(false);
        await page.waitForFunction((before) => window.brodenhaimBoard.daily !== before, daily);
        release();
        await page.waitForFunction(() => window.brodenhaimBoard.queued === 0 && window.brodenhaimBoard.sent === 1);
        await page.waitForFunction(() =>
          Array.from(document.querySelectorAll('#board-open tbody td:nth-child(2)')).some((td) => td.textContent === 'Later'),
        );
      },
      { allow: [/request failed|ERR_INTERNET_DISCONNECTED|ERR_FAILED|Failed to fetch/] },
    ));

  test('a static site shows no board', async () => {
    const { server, origin } = await startServer();
    try {
      await withPage(
        web.browser,
        origin,
        '?seed=7',
        async (page) => {
          await playNamedGame(page, 'Solo');
          assert.equal(await page.evaluate(() => window.brodenhaimBoard.ready), false);
          assert.equal(await page.isVisible('#board'), false);
          assert.equal(await page.$(sendButton), null);
        },
      );
    } finally {
      server.close();
    }
  });
});
