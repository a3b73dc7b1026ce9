// The page on a touch screen: a tap starts the game and dismisses the
// game-over message, a finger steers, the two throw buttons hold the mouse
// buttons, and the layout of a phone held upright or sideways.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  canvasBox,
  middleOf,
  overGamePixel,
  pointer,
  siteAndBrowser,
  state,
  touchScreen,
  waitFrames,
  waitPhase,
  withPage,
} from './support.mjs';

const web = siteAndBrowser();

const kPhone = { isMobile: true, hasTouch: true };
const kUpright = { width: 390, height: 844 };
const kSideways = { width: 844, height: 390 };

function onPhone(query, body, viewport = kUpright) {
  return withPage(web.browser, web.origin, query, body, { viewport, options: kPhone });
}

// The title is up and a tap has started the game.
async function tapToPlay(page) {
  await waitPhase(page, 'title');
  const at = await overGamePixel(page, 160, 100);
  await page.touchscreen.tap(at.x, at.y);
  await waitPhase(page, 'play');
}

describe('touch', () => {
  test('a tap leaves the title; in play a tap is no key and no throw', () =>
    onPhone('?seed=7', async (page) => {
      await tapToPlay(page);
      await waitFrames(page, 3);
      const at = await overGamePixel(page, 200, 100);
      await page.touchscreen.tap(at.x, at.y);
      await waitFrames(page, 3);
      const s = await state(page);
      assert.equal(s.lastKey, 0, 'no key typed in play');
      assert.equal(s.mouseButtons, 0, 'a tap is not a click');
      assert.equal(s.leftShotActive, 0);
      assert.equal(await page.evaluate(() => document.pointerLockElement), null);
      assert.equal(s.playerX, 200, 'the tap steers');
    }));

  test('a tap dismisses the game-over message', () =>
    onPhone('?seed=7&script=fixtures/lose.txt', async (page) => {
      // The script starts the game and loses it, in real time (about half
      // a minute); the game-over message then waits for a key.
      await waitPhase(page, 'gameover', 120000);
      await page.waitForTimeout(300);
      assert.equal(await page.evaluate(() => window.brodenhaim.phase), 'gameover');
      const at = await overGamePixel(page, 160, 100);
      await page.touchscreen.tap(at.x, at.y);
      await waitPhase(page, 'ended');
      const ended = await page.evaluate(() => window.brodenhaim.ended);
      assert.equal(ended.exitCode, 0);
      assert.equal(JSON.parse(ended.state).gameOver, 1);
      assert.equal(ended.rows.filter((row) => row !== '').length, 9);
    }));

  test('a finger dragged across the picture takes the player with it', () =>
    onPhone('?seed=7', async (page) => {
      await tapToPlay(page);
      const fingers = await touchScreen(page);
      // game x under the finger -> playerX (kept within 10..290)
      const cases = [
        [160, 160],
        [60, 60],
        [5, 10],
        [250, 250],
        [319, 290],
        [120, 120],
      ];
      let first = true;
      for (const [x, playerX] of cases) {
        const at = await overGamePixel(page, x, 150);
        await (first ? fingers.start({ id: 1, ...at }) : fingers.move({ id: 1, ...at }));
        first = false;
        await waitFrames(page, 2);
        assert.equal((await pointer(page)).x, x, `finger at x ${x}`);
        assert.equal((await state(page)).playerX, playerX, `finger at x ${x}`);
      }
      // Past the picture's edge, the pointer stays at the edge.
      const box = await canvasBox(page);
      await fingers.move({ id: 1, x: box.x + box.width + 40, y: box.y + box.height + 60 });
      await waitFrames(page, 2);
      assert.deepEqual(await pointer(page), { x: 319, y: 199, buttons: 0 });
      await fingers.end(1);
    }));

  test('a held throw button throws to its side while another finger steers', () =>
    onPhone('?seed=7', async (page) => {
      await tapToPlay(page);
      const fingers = await touchScreen(page);
      const steer = await overGamePixel(page, 160, 150);
      await fingers.start({ id: 1, ...steer });
      await waitFrames(page, 2);
      const sides = [
        { button: '#throw-left', buttons: 1, active: 'leftShotActive', x: 'leftShotX', firstX: 150 },
        { button: '#throw-right', buttons: 2, active: 'rightShotActive', x: 'rightShotX', firstX: 180 },
      ];
      for (const side of sides) {
        await fingers.start({ id: 2, ...(await middleOf(page, side.button)) });
        await waitFrames(page, 3);
        const held = await state(page);
        assert.equal(held.mouseButtons, side.buttons, side.button);
        assert.equal(held[side.active], 1, side.button);
        assert.equal(held[side.x], side.firstX, `${side.button}: the shot restarts in front of the player`);
        assert.equal(held.playerX, 160, `${side.button}: the player stands while throwing`);
        assert.match(await page.getAttribute(side.button, 'class'), /held/);
        await fingers.end(2);
        await waitFrames(page, 2);
        assert.equal((await state(page)).mouseButtons, 0, `${side.button}: let go`);
      }
      // Both at once, then a finger slides off its button: held until lifted.
      await fingers.start({ id: 2, ...(await middleOf(page, '#throw-left')) });
      await fingers.start({ id: 3, ...(await middleOf(page, '#throw-right')) });
      await waitFrames(page, 2);
      assert.equal((await state(page)).mouseButtons, 3);
      await fingers.move({ id: 2, x: 5, y: 5 });
      await waitFrames(page, 2);
      assert.equal((await state(page)).mouseButtons, 3);
      await fingers.end(2);
      await waitFrames(page, 2);
      assert.equal((await state(page)).mouseButtons, 2);
      await fingers.end(3);
      await fingers.end(1);
      await waitFrames(page, 2);
      assert.equal((await state(page)).mouseButtons, 0);
    }));
});

describe('layout on a phone', () => {
  test('upright: the picture across the width with the buttons below; sideways: beside it', async () => {
    const cases = [
      { viewport: kUpright, name: 'upright' },
      { viewport: { width: 360, height: 640 }, name: 'small upright' },
      { viewport: kSideways, name: 'sideways' },
      { viewport: { width: 640, height: 360 }, name: 'small sideways' },
      { viewport: { width: 768, height: 1024 }, name: 'tablet upright' },
      { viewport: { width: 1024, height: 768 }, name: 'tablet sideways' },
    ];
    for (const c of cases) {
      await onPhone(
        '?seed=7',
        async (page) => {
          await waitPhase(page, 'title');
          const box = await canvasBox(page);
          const left = await page.locator('#throw-left').boundingBox();
          const right = await page.locator('#throw-right').boundingBox();
          assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `${c.name}: 4:3`);
          for (const b of [left, right]) {
            assert.ok(b.width >= 56 && b.height >= 56, `${c.name}: a thumb's size (${b.width}x${b.height})`);
            assert.ok(b.x >= 0 && b.y >= 0 && b.x + b.width <= c.viewport.width && b.y + b.height <= c.viewport.height,
              `${c.name}: on the screen`);
          }
          assert.ok(left.x + left.width <= right.x, `${c.name}: left of each other`);
          if (c.viewport.height > c.viewport.width) {
            // Across the width, or narrowed a little to a whole number of
            // screen pixels a game pixel.
            const ratio = await page.evaluate(() => devicePixelRatio);
            const whole = Number.isInteger((box.width * ratio) / 320) && box.width >= c.viewport.width * 0.85;
            assert.ok(box.width >= c.viewport.width - 1 || whole, `${c.name}: across the width (${box.width})`);
            assert.ok(left.y >= box.y + box.height && right.y >= box.y + box.height, `${c.name}: below the picture`);
          } else {
            assert.ok(box.height >= c.viewport.height * 0.75, `${c.name}: most of the height`);
            assert.ok(left.x + left.width <= box.x && right.x >= box.x + box.width, `${c.name}: beside the picture`);
          }
          const touchAction = await page.evaluate(() => getComputedStyle(document.getElementById('stage')).touchAction);
          assert.equal(touchAction, 'none', `${c.name}: the browser takes no gesture over the play area`);
        },
        c.viewport,
      );
    }
  });

  test('on a phone a game pixel is a whole number of screen pixels across where that keeps most of the size', async () => {
    // screen (CSS pixels, screen pixels to one) -> the picture's width
    const cases = [
      [{ width: 360, height: 640 }, 2, 320],
      [{ width: 390, height: 844 }, 3, 390],
      [{ width: 412, height: 915 }, 2.625, 960 / 2.625],
    ];
    for (const [viewport, ratio, width] of cases) {
      await withPage(
        web.browser,
        web.origin,
        '?seed=7',
        async (page) => {
          await waitPhase(page, 'title');
          const box = await canvasBox(page);
          assert.ok(Math.abs(box.width - width) < 0.05, `${viewport.width}x${viewport.height} at ${ratio}: ${box.width}`);
        },
        { viewport, options: { ...kPhone, deviceScaleFactor: ratio } },
      );
    }
  });

  test('without a touch screen there are no throw buttons', () =>
    withPage(web.browser, web.origin, '?seed=7', async (page) => {
      await waitPhase(page, 'title');
      assert.equal(await page.locator('#throw-left').isHidden(), true);
      assert.equal(await page.locator('#throw-right').isHidden(), true);
    }));
});
