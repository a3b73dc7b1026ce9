// Lighthouse's scores of the page, for a phone and for a desktop, served as
// a web server would (support.mjs), in the same Chromium the tests use.
// Figures, not a test: run by tests/web/run.sh --lighthouse.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { findChromium, startWebServer } from './support.mjs';

const lighthouse = fileURLToPath(new URL('lighthouse/node_modules/.bin/lighthouse', import.meta.url));
const { server, origin } = await startWebServer();
// Chromium's sandbox cannot start for root (as the browser tests' launcher
// knows too).
const sandbox = process.getuid?.() === 0 ? ' --no-sandbox' : '';
const scratch = mkdtempSync(join(tmpdir(), 'brodenhaim-lighthouse-'));
try {
  for (const [name, preset] of [['phone', []], ['desktop', ['--preset=desktop']]]) {
    const report = join(scratch, `${name}.json`);
    // Not a synchronous run: this process serves the page meanwhile.
    await promisify(execFile)(lighthouse, [`${origin}/`, '--quiet', '--output=json', `--output-path=${report}`,
      `--chrome-flags=--headless=new --disable-gpu${sandbox}`, ...preset], { env: { ...process.env, CHROME_PATH: findChromium() } });
    const result = JSON.parse(readFileSync(report, 'utf8'));
    const scores = Object.values(result.categories).map((c) => `${c.title} ${Math.round(c.score * 100)}`);
    const low = Object.entries(result.audits)
      .filter(([, a]) => a.score !== null && a.score < 0.9 && ['numeric', 'binary', 'metricSavings'].includes(a.scoreDisplayMode))
      .map(([id, a]) => `${id}${a.displayValue ? ` (${a.displayValue})` : ''}`);
    console.log(`${name}: ${scores.join(', ')}`);
    if (low.length > 0) {
      console.log(`  below 90: ${low.join('; ')}`);
    }
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
  server.close();
}
