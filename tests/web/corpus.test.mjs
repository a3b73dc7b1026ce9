// The demo corpus in the page: every demo of tests/demos replayed through
// ?script= at full speed (?speed=max), its digests checked by the same
// digest_compare the native builds are checked with.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';

import { demos, digestCompare, openGame, siteAndBrowser, waitPhase } from './support.mjs';

const web = siteAndBrowser();
const dir = mkdtempSync(join(tmpdir(), 'brodenhaim-corpus-'));

after(() => {
  rmSync(dir, { recursive: true, force: true });
});

describe('demo corpus', () => {
  for (const file of readdirSync(demos).filter((f) => f.endsWith('.script')).sort()) {
    const name = file.slice(0, -'.script'.length);
    test(`${name} replays in the page as pinned`, async () => {
      const game = await openGame(web.browser, web.origin, `?script=demos/${file}&speed=max`);
      try {
        await waitPhase(game.page, 'ended', 120000);
        const { digests, exitCode } = await game.page.evaluate(() => ({
          digests: window.brodenhaim.digests,
          exitCode: window.brodenhaim.ended.exitCode,
        }));
        assert.deepEqual(game.problems, [], 'the page showed errors');
        const actual = join(dir, `${name}.digests`);
        writeFileSync(actual, digests ?? '');
        const check = spawnSync(digestCompare, [
          join(demos, `${name}.digests`),
          actual,
          '--exit',
          String(exitCode),
          '--name',
          `page ${name}`,
        ]);
        assert.equal(check.status, 0, `${check.stdout}${check.stderr}`);
      } finally {
        await game.close();
      }
    });
  }
});
