// The page around the game: it fits the picture into the play area, starts
// the game with the options in the page's address (?seed=N, ?script=URL,
// ?speed=max), puts its pictures on the canvas, shows the text screen when
// it ends and starts a fresh game on "Play again". On a touch screen a
// finger steers and two buttons throw. The game stands still while the page
// is out of sight or has lost the focus; a screen reader is told the score
// and lives as each life starts and at the end; a new version of the page
// is offered with a Reload between games. window.brodenhaim tells where the
// game is, for a person at the console and for the browser tests.
'use strict';

(function () {
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const text = document.getElementById('text');
  const again = document.getElementById('again');
  const fullscreen = document.getElementById('fullscreen');
  const said = document.getElementById('said');
  const update = document.getElementById('update');
  const throwButtons = [
    { element: document.getElementById('throw-left'), bit: 1 },
    { element: document.getElementById('throw-right'), bit: 2 },
  ];
  const params = new URLSearchParams(location.search);

  // The sixteen colours of the text attributes.
  const kTextColours = [
    '#000', '#00a', '#0a0', '#0aa', '#a00', '#a0a', '#a50', '#aaa',
    '#555', '#55f', '#5f5', '#5ff', '#f55', '#f5f', '#ff5', '#fff',
  ];
  // The characters of codes 0..255, from the game once it has loaded.
  let codePage = null;

  const api = {
    phase: 'loading', // then title, play (paused), gameover, ended; or error
    frames: 0,        // frames the game has run
    lostMs: 0,        // real time let go while the game was held up (a stall)
    ended: null,      // at the end: exitCode, rows, state, trace (with ?trace)
    digests: null,    // at the end of a replay: its digest lines
    error: null,
    games: 0,         // games started on this page
    at: {},           // when each phase of this game began (performance.now())
    // The game state as the headless host writes it.
    state() {
      if (api.ended) {
        return JSON.parse(api.ended.state);
      }
      return JSON.parse(game.UTF8ToString(game._brodenhaim_state()));
    },
    // The pointer as the model's mouse driver holds it.
    pointer() {
      return JSON.parse(game.UTF8ToString(game._brodenhaim_pointer()));
    },
    // Shows 80x25 cells (character, attribute) as the text screen; the rows
    // as text.
    showTextScreen,
  };
  window.brodenhaim = api;

  function running() {
    return ['title', 'play', 'paused', 'gameover'].includes(api.phase);
  }

  function inGame() {
    return api.phase === 'play' || api.phase === 'paused';
  }

  // --- layout

  function place(element, x, y, width, height) {
    element.style.left = x + 'px';
    element.style.top = y + 'px';
    element.style.width = width + 'px';
    element.style.height = height + 'px';
  }

  // The largest 4:3 box in the play area, in whole pixels, centred. With
  // the throw buttons: below the picture when the area is tall (a phone
  // upright), in the margins beside it when those are wide enough or the
  // picture can give up a little of its width for them, over its lower
  // corners otherwise.
  function fit() {
    const area = stage.getBoundingClientRect();
    const areaWidth = area.width;
    const areaHeight = area.height;
    const touch = document.body.classList.contains('touch');
    const kGap = 12;
    const kBelow = 88; // the least height of the buttons below
    let width = Math.max(4, Math.floor(Math.min(areaWidth, (areaHeight * 4) / 3)));
    let height = Math.floor((width * 3) / 4);
    let left = Math.floor((areaWidth - width) / 2);
    let top = Math.floor((areaHeight - height) / 2);
    const upright = touch && areaHeight - kGap - kBelow >= (areaWidth * 3) / 4 * 0.9;
    if (upright) {
      width = sharp(Math.max(4, Math.floor(Math.min(areaWidth, ((areaHeight - kGap - kBelow) * 4) / 3))));
      height = Math.floor((width * 3) / 4);
      left = Math.floor((areaWidth - width) / 2);
      const buttonHeight = Math.min(140, areaHeight - height - kGap);
      top = Math.max(0, Math.floor((areaHeight - height - kGap - buttonHeight) / 3));
      const buttonWidth = Math.floor((width - kGap * 3) / 2);
      place(throwButtons[0].element, left + kGap, top + height + kGap, buttonWidth, buttonHeight);
      place(throwButtons[1].element, left + width - kGap - buttonWidth, top + height + kGap, buttonWidth, buttonHeight);
    } else if (touch) {
      // Beside the picture, at the cost of a little of its size if need be.
      const kBeside = 104;
      if (left < kBeside && areaWidth - 2 * kBeside >= width * 0.85) {
        width = Math.floor(areaWidth - 2 * kBeside);
      }
      width = sharp(width);
      height = Math.floor((width * 3) / 4);
      left = Math.floor((areaWidth - width) / 2);
      top = Math.floor((areaHeight - height) / 2);
      const margin = left;
      const beside = margin >= kBeside;
      const size = beside ? Math.min(margin - 2 * kGap, 150, Math.floor(height / 2)) : Math.floor(height / 4);
      const y = top + height - size - kGap;
      const leftX = beside ? Math.floor((margin - size) / 2) : left + kGap;
      const rightX = beside ? left + width + Math.floor((margin - size) / 2) : left + width - kGap - size;
      place(throwButtons[0].element, leftX, y, size, size);
      place(throwButtons[1].element, rightX, y, size, size);
    }
    for (const b of throwButtons) {
      b.element.hidden = !touch;
    }
    // On whole pixels of the page, wherever the play area begins.
    left = Math.round(area.left + left) - area.left;
    top = Math.round(area.top + top) - area.top;
    for (const element of [canvas, text]) {
      place(element, left, top, width, height);
    }
    const row = height / 25;
    text.style.lineHeight = row + 'px';
    text.style.fontSize = Math.min(row, width / 80 / 0.6) + 'px';
    again.style.left = left + Math.floor(width / 2) + 'px';
    again.style.top = top + Math.floor(row * 14) + 'px';
    again.style.transform = 'translateX(-50%)';
  }

  // On a touch screen (a phone's small, dense one), a picture `width` CSS
  // pixels wide is narrowed to a whole number of the screen's pixels a game
  // pixel across where that keeps most of its size; otherwise it is the
  // largest that fits in whole pixels of the screen.
  function sharp(width) {
    const ratio = devicePixelRatio || 1;
    const across = Math.floor((width * ratio) / 320);
    const whole = (across * 320) / ratio;
    return across >= 1 && whole >= width * kMostGivenUp ? whole : Math.floor(width * ratio) / ratio;
  }
  const kMostGivenUp = 0.85;

  function useTouch() {
    if (!document.body.classList.contains('touch')) {
      document.body.classList.add('touch');
      fit();
    }
  }

  // --- what the game hands over

  // The picture's place in the program's memory, which stays put while
  // that memory does not grow.
  let image = null;
  function showPicture(heap, rgba) {
    if (image === null || image.data.buffer !== heap.buffer || image.data.byteOffset !== rgba) {
      image = new ImageData(new Uint8ClampedArray(heap.buffer, rgba, 320 * 200 * 4), 320, 200);
    }
    context.putImageData(image, 0, 0);
  }

  // What a screen reader is told: the score and lives as each life
  // starts, and the score at the end.
  const told = { score: 0, lives: null };
  function say(words) {
    said.textContent = words;
  }

  function livesWords(lives) {
    return lives === 1 ? '1 life' : `${lives} lives`;
  }

  function setPhase(phase) {
    api.phase = phase;
    api.at[phase] = performance.now();
    if (phase === 'gameover') {
      say(`Game over. Score ${told.score}.`);
    }
    if (!inGame()) {
      offerUpdate();
    }
  }

  function frameEnded(frame, score, lives, lostMs) {
    api.frames = frame;
    api.lostMs = lostMs;
    told.score = score;
    if (lives !== told.lives) {
      told.lives = lives;
      if (lives >= 0) {
        say(`Score ${score}, ${livesWords(lives + 1)}.`);
      }
    }
  }

  function character(code) {
    if (codePage !== null) {
      return codePage[code];
    }
    return code >= 32 && code < 127 ? String.fromCharCode(code) : ' ';
  }

  // The text screen as DOS left it: a span for each run of one attribute,
  // the cursor blinking where it stands.
  function showTextScreen(cells, cursorRow, cursorColumn) {
    const rows = [];
    text.replaceChildren();
    for (let r = 0; r < 25; ++r) {
      let row = '';
      let run = null;
      let runAttribute = -1;
      for (let c = 0; c < 80; ++c) {
        const code = cells[2 * (r * 80 + c)];
        const attribute = cells[2 * (r * 80 + c) + 1];
        const ch = character(code);
        row += ch;
        const atCursor = r === cursorRow && c === cursorColumn;
        if (run === null || attribute !== runAttribute || atCursor || run.className === 'cursor') {
          run = document.createElement('span');
          run.style.color = kTextColours[attribute & 15];
          run.style.backgroundColor = kTextColours[(attribute >> 4) & 7];
          if (atCursor) {
            run.className = 'cursor';
          }
          runAttribute = attribute;
          text.appendChild(run);
        }
        if (code >= 32 && code < 127) {
          run.append(ch);
        } else {
          // A character the monospaced face may lack, drawn from another
          // face: kept to one column.
          const cell = document.createElement('span');
          cell.className = 'cell';
          cell.textContent = ch;
          run.append(cell);
        }
      }
      text.appendChild(document.createTextNode('\n'));
      rows.push(row.trimEnd());
    }
    text.normalize();
    canvas.hidden = true;
    text.hidden = false;
    return rows;
  }

  function programEnded(end) {
    if (document.pointerLockElement) {
      document.exitPointerLock();
    }
    releaseThrows();
    const rows = showTextScreen(end.cells, end.cursorRow, end.cursorColumn);
    api.ended = { exitCode: end.exitCode, rows, state: end.state, trace: end.trace };
    say(`The game has ended. Score ${told.score}.`);
    lookForUpdate();
    again.hidden = false;
    again.focus({ preventScroll: true });
    stage.classList.add('ended');
    window.brodenhaimHall?.shown();
  }

  function digests(lines) {
    api.digests = lines;
  }

  function fail(message) {
    api.error = message;
    api.phase = 'error';
    canvas.hidden = true;
    text.hidden = false;
    text.textContent = 'brodenhaim: ' + message + '\n';
  }

  // --- starting a game

  async function readScript(address) {
    const url = new URL(address, location.href);
    // Only from the page's own site: the page asks nothing of another place.
    if (url.origin !== location.origin) {
      throw new Error(`cannot read the script ${address}: not on this page's site`);
    }
    let response;
    try {
      response = await fetch(url);
    } catch (e) {
      throw new Error(`cannot read the script ${address}: ${e.message}`);
    }
    if (!response.ok) {
      throw new Error(`cannot read the script ${address}: ${response.status} ${response.statusText}`);
    }
    return response.text();
  }

  let scriptText = null;
  let pageScript = null; // the page's own (?script=), for Play again
  // ?game=ID watches a game of the board that serves this page.
  const pageKind = params.has('game') ? 'watch' : null;
  let replayKind = pageKind; // the hall of fame's replay: 'watch', 'offer' or none
  let createGame = null; // the program's loader, from brodenhaim.js
  let game = null; // the running program (also window.Module)

  let loading = null; // brodenhaim.js, loaded once
  function loadProgram() {
    loading ??= new Promise((done, failed) => {
      const loader = document.createElement('script');
      loader.src = 'brodenhaim.js';
      loader.onload = () => done(window.createBrodenhaim);
      loader.onerror = () => {
        loading = null;
        failed(new Error('cannot load brodenhaim.js'));
      };
      document.body.appendChild(loader);
    });
    return loading;
  }

  // Each game is a new instance of the program, with its own memory, and
  // the options of the page's address.
  async function start() {
    const args = [];
    if (params.has('seed')) {
      args.push('--seed', params.get('seed'));
    }
    try {
      if (scriptText === null) {
        scriptText = params.has('script')
          ? await readScript(params.get('script'))
          : params.has('game')
            ? await readScript(`api/v1/games/${encodeURIComponent(params.get('game'))}/script`)
            : '';
        pageScript = scriptText;
      }
      createGame ??= await loadProgram();
    } catch (e) {
      scriptText ??= '';
      fail(e.message);
      return;
    }
    api.games += 1;
    const instance = {
      arguments: args,
      // ?speed=max: a replay runs as fast as it can, not in real time.
      page: {
        scriptText,
        flatOut: params.get('speed') === 'max',
        quiet: false,
        trace: params.has('trace'),
        showPicture,
        setPhase,
        frameEnded,
        programEnded,
        gameEnded: (g) => window.brodenhaimHall?.gameEnded(g, replayKind),
        digests,
        fail,
      },
      onRuntimeInitialized() {
        codePage = Array.from(instance.UTF8ToString(instance._brodenhaim_code_page()));
      },
    };
    game = instance;
    window.Module = instance;
    createGame(instance);
  }

  // A script of the hall of fame played in the page, in real time, once
  // the program before it has ended; false while one still runs.
  api.replay = (script, kind) => {
    if (api.phase !== 'ended' && api.phase !== 'error') {
      return false;
    }
    playAgain(script, kind);
    return true;
  };

  // A script replayed out of sight, as fast as it runs, beside whatever the
  // picture shows (the hall of fame proves the games of a file so): a new
  // instance of the program that takes no input and shows nothing, ended
  // after the most frames a replay may play. Resolves with the game it played (null when none
  // reached play) and its exit code, or with why it could not start.
  api.replayQuietly = async (script) => {
    createGame ??= await loadProgram();
    return new Promise((done) => {
      let played = null;
      const quiet = () => {};
      const instance = {
        arguments: [],
        page: {
          scriptText: script,
          flatOut: true,
          quiet: true,
          trace: false,
          showPicture: quiet,
          setPhase: quiet,
          frameEnded: quiet,
          digests: quiet,
          gameEnded: (g) => {
            played = g;
          },
          programEnded: (end) => done({ game: played, exitCode: end.exitCode }),
          fail: (message) => done({ error: message }),
        },
        print: quiet,
        printErr: quiet,
        onAbort: (what) => done({ error: `the replay stopped (${what})` }),
      };
      createGame(instance).catch(() => {}); // said by onAbort
    });
  };

  function playAgain(script = pageScript, kind = script === pageScript ? pageKind : null) {
    scriptText = script;
    replayKind = kind;
    stage.classList.remove('ended');
    again.hidden = true;
    text.hidden = true;
    text.replaceChildren();
    canvas.hidden = false;
    context.fillRect(0, 0, 320, 200);
    Object.assign(api, { phase: 'loading', frames: 0, lostMs: 0, ended: null, digests: null, error: null, at: {} });
    Object.assign(told, { score: 0, lives: null });
    canvas.focus({ preventScroll: true });
    start();
  }

  // --- touch: a finger on the picture steers (and taps for a key), the
  // throw buttons hold the mouse buttons. The mouse is the game's own
  // (through the canvas's mouse events).

  let steering = null; // the finger that steers
  const held = new Map(); // finger -> the button it holds

  function heldButtons() {
    let buttons = 0;
    for (const bit of held.values()) {
      buttons |= bit;
    }
    return buttons;
  }

  function updateThrows() {
    const buttons = heldButtons();
    for (const b of throwButtons) {
      b.element.classList.toggle('held', (buttons & b.bit) !== 0);
    }
    if (running()) {
      game._brodenhaim_touch_buttons(buttons);
    }
  }

  function releaseThrows() {
    held.clear();
    steering = null;
    for (const b of throwButtons) {
      b.element.classList.remove('held');
    }
  }

  function steer(e) {
    if (running()) {
      const box = canvas.getBoundingClientRect();
      game._brodenhaim_touch_point(e.clientX - box.left, e.clientY - box.top);
    }
  }

  stage.addEventListener('pointerdown', (e) => {
    if (e.pointerType !== 'touch') {
      if (e.target === canvas) {
        canvas.focus({ preventScroll: true });
      }
      return;
    }
    useTouch();
    if (e.target === again) {
      return;
    }
    // No mouse events are made from this finger: a tap is not a click on
    // the picture (which would throw and capture the mouse).
    e.preventDefault();
    canvas.focus({ preventScroll: true });
    const button = throwButtons.find((b) => b.element === e.target);
    if (button) {
      button.element.setPointerCapture(e.pointerId);
      held.set(e.pointerId, button.bit);
      updateThrows();
      return;
    }
    if (steering === null) {
      steering = e.pointerId;
      steer(e);
    }
    if (running()) {
      game._brodenhaim_touch_tap();
    }
  });

  stage.addEventListener('pointermove', (e) => {
    if (e.pointerId === steering) {
      steer(e);
    }
  });

  function fingerUp(e) {
    if (held.delete(e.pointerId)) {
      updateThrows();
    }
    if (e.pointerId === steering) {
      steering = null;
    }
  }
  stage.addEventListener('pointerup', fingerUp);
  stage.addEventListener('pointercancel', fingerUp);
  stage.addEventListener('lostpointercapture', fingerUp);

  // --- the page's buttons

  fullscreen.hidden = !document.fullscreenEnabled;
  // The play area alone on the screen (the button is outside it: the
  // browser's Esc leaves).
  fullscreen.addEventListener('click', async () => {
    try {
      await stage.requestFullscreen({ navigationUI: 'hide' });
    } catch (e) {
      // The browser said no: the page stays as it is.
    }
    canvas.focus({ preventScroll: true });
  });
  again.addEventListener('click', () => playAgain());

  if (navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches) {
    document.body.classList.add('touch');
  }
  fit();
  new ResizeObserver(fit).observe(stage);
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  for (const b of throwButtons) {
    b.element.addEventListener('contextmenu', (e) => e.preventDefault());
  }
  canvas.focus({ preventScroll: true });
  start();

  // --- the game stands still while the page is not looked at

  function pause() {
    if (api.phase === 'play') {
      game._brodenhaim_pause();
    }
  }
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      pause();
    }
  });
  // (A window that has lost the focus; not a blur that leaves it focused.)
  addEventListener('blur', () => {
    if (!document.hasFocus()) {
      pause();
    }
  });

  // --- offline after the first visit, and new versions (where the browser
  // offers it: not for a page opened as a file)

  let registration = null;
  let reloading = false;

  // A new version waits until the page is reloaded: offered between games.
  function offerUpdate() {
    if (registration?.waiting && navigator.serviceWorker.controller && !inGame()) {
      update.hidden = false;
    }
  }

  function lookForUpdate() {
    registration?.update().catch(() => {});
  }

  document.getElementById('reload').addEventListener('click', () => {
    if (registration?.waiting) {
      reloading = true;
      registration.waiting.postMessage('take-over');
    } else {
      location.reload();
    }
  });

  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (reloading) {
        location.reload();
      }
    });
    navigator.serviceWorker
      .register('sw.js')
      .then((r) => {
        registration = r;
        r.addEventListener('updatefound', () => {
          r.installing?.addEventListener('statechange', offerUpdate);
        });
        offerUpdate();
      })
      .catch(() => {});
  }
})();
