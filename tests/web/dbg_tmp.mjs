import { launchBrowser, startServer } from './support.mjs';
const { server, origin } = await startServer();
const browser = await launchBrowser();
const context = await browser.newContext({ viewport: { width: 1024, height: 576 } });
const page = await context.newPage();
await page.goto(origin + '/?seed=7');
await page.waitForFunction(() => window.brodenhaim.phase === 'title');
console.log(await page.evaluate(() => [...document.querySelectorAll('footer p, header, footer, #stage')].map((p) => `${p.id || p.className || p.tagName} ${p.getBoundingClientRect().width.toFixed(0)}x${p.getBoundingClientRect().height.toFixed(0)}`)));
await browser.close(); server.close();
