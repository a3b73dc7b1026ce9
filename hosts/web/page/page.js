// The page around the game: it fits the canvas into the window, starts the
// game with the options in the page's address (?seed=N, ?script=URL,
// ?speed=max), puts its pictures on the canvas and shows the text screen
// when it ends.
// window.brodenhaim tells where the game is, for a person at the console
// and for the browser tests.
'use strict';

(function () {
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const text = document.getElementById('text');
  const params = new URLSearchParams(location.search);

  // The sixteen colours of the text attributes.
  const kTextColours = [
    '#000', '#00a', '#0a0', '#0aa', '#a00', '#a0a', '#a50', '#aaa',
    '#555', '#55f', '#5f5', '#5ff', '#f55', '#f5f', '#ff5', '#fff',
  ];

  const api = {
    phase: 'loading', // then title, play, gameover, ended; or error
    frames: 0,        // frames the game has run
    ended: null,      // at the end: exitCode, rows, state, trace
    digests: null,    // at the end of a replay: its digest lines
    error: null,
    // The game state as the headless host writes it.
    state() {
      if (api.ended) {
        return JSON.parse(api.ended.state);
      }
      return JSON.parse(UTF8ToString(Module._brodenhaim_state()));
    },
    // The pointer as the model's mouse driver holds it.
    pointer() {
      return JSON.parse(UTF8ToString(Module._brodenhaim_pointer()));
    },
  };
  window.brodenhaim = api;

  // The largest 4:3 box in the window, centred, in whole pixels.
  function fit() {
    const width = Math.max(4, Math.floor(Math.min(innerWidth, innerHeight * 4 / 3)));
    const height = Math.floor(width * 3 / 4);
    for (const element of [canvas, text]) {
      element.style.width = width + 'px';
      element.style.height = height + 'px';
      element.style.left = Math.floor((innerWidth - width) / 2) + 'px';
      element.style.top = Math.floor((innerHeight - height) / 2) + 'px';
    }
    const row = height / 25;
    text.style.lineHeight = row + 'px';
    text.style.fontSize = Math.min(row, width / 80 / 0.6) + 'px';
  }

  let image = null;
  function showPicture(heap, rgba) {
    if (image === null || image.data.buffer !== heap.buffer) {
      image = new ImageData(new Uint8ClampedArray(heap.buffer, rgba, 320 * 200 * 4), 320, 200);
    }
    context.putImageData(image, 0, 0);
  }

  function setPhase(phase) {
    api.phase = phase;
  }

  function frameEnded(frame) {
    api.frames = frame;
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
        const ch = code >= 32 && code < 127 ? String.fromCharCode(code) : ' ';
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
        run.textContent += ch;
      }
      text.appendChild(document.createTextNode('\n'));
      rows.push(row.trimEnd());
    }
    canvas.hidden = true;
    text.hidden = false;
    return rows;
  }

  function programEnded(end) {
    if (document.pointerLockElement) {
      document.exitPointerLock();
    }
    const rows = showTextScreen(end.cells, end.cursorRow, end.cursorColumn);
    api.ended = { exitCode: end.exitCode, rows, state: end.state, trace: end.trace };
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

  async function readScript(address) {
    let response;
    try {
      response = await fetch(new URL(address, location.href));
    } catch (e) {
      throw new Error(`cannot read the script ${address}: ${e.message}`);
    }
    if (!response.ok) {
      throw new Error(`cannot read the script ${address}: ${response.status} ${response.statusText}`);
    }
    return response.text();
  }

  async function start() {
    const args = [];
    if (params.has('seed')) {
      args.push('--seed', params.get('seed'));
    }
    let scriptText = '';
    if (params.has('script')) {
      try {
        scriptText = await readScript(params.get('script'));
      } catch (e) {
        fail(e.message);
        return;
      }
    }
    window.Module = {
      arguments: args,
      // ?speed=max: a replay runs as fast as it can, not in real time.
      page: {
        scriptText,
        flatOut: params.get('speed') === 'max',
        showPicture,
        setPhase,
        frameEnded,
        programEnded,
        digests,
        fail,
      },
    };
    const loader = document.createElement('script');
    loader.src = 'brodenhaim.js';
    loader.onerror = () => fail('cannot load brodenhaim.js');
    document.body.appendChild(loader);
  }

  fit();
  addEventListener('resize', fit);
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  start();
})();
