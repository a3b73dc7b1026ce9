// The page's hall of fame: every game played here that reached play is kept
// in this browser's IndexedDB as its replay record (the script of its
// input with a header of what it gave, as the desktop program writes it:
// docs/hall-of-fame.md). After a game the ten best are shown beside the
// credits, each with Watch and Download; a script file opened or dropped
// on the page is replayed and, once finished, offered for the table; the
// whole table goes out and comes back as one file.
// page.js calls gameEnded() and shown(); this file calls page.js's
// window.brodenhaim.replay(text, kind) to play a script.
(function () {
  'use strict';

  const kFormat = 1;
  const kDigestEvery = 500;
  const kTen = 10;
  const kNameKey = 'brodenhaim-player';
  const kBundle = 'brodenhaim-hall';

  const section = document.getElementById('hall');
  const table = document.getElementById('hall-table');
  const status = document.getElementById('hall-status');
  const nameForm = document.getElementById('hall-name');
  const nameInput = document.getElementById('hall-name-input');
  const offer = document.getElementById('hall-offer');
  const fileInput = document.getElementById('hall-file');
  const bundleInput = document.getElementById('hall-import-file');

  const api = { kept: 0, refused: null, lastId: null };
  window.brodenhaimHall = api;

  // --- names and records

  // 1..16 printable characters, not starting or ending with a space (the
  // desktop program's rule).
  function nameProblem(name) {
    const chars = Array.from(name);
    if (chars.length === 0) return 'a name needs a letter';
    if (chars.length > 16) return 'a name is at most 16 characters';
    if (name.trim() !== name) return 'a name does not start or end with a space';
    if (/[\u0000-\u001f\u007f-\u009f\u061c\u200b-\u200f\u2028-\u202e\u2060-\u2069\ufeff]/u.test(name)) {
      return 'a name is made of printable characters';
    }
    return '';
  }

  function storedName() {
    try {
      return localStorage.getItem(kNameKey);
    } catch {
      return null;
    }
  }

  function utcNow() {
    return new Date().toISOString().replace(/\.\d+Z$/, 'Z');
  }

  function recordText(game, player, date) {
    const lines = [
      `# brodenhaim-replay ${kFormat}`,
      `# game-version ${game.version}`,
      `# date ${date}`,
      `# player ${player}`,
      `# result score ${game.score} level ${game.level} frames ${game.frames} exit ${game.exitCode} state ${game.lastState}`,
      `# digest-every ${kDigestEvery}`,
    ];
    for (const line of game.checkpoints.split('\n')) {
      if (line !== '') lines.push(`# checkpoint ${line}`);
    }
    return lines.join('\n') + '\n' + game.input;
  }

  // The header fields of a record, or null for a file that has none.
  function recordHeader(text) {
    if (!text.startsWith('# brodenhaim-replay ')) return null;
    const field = (name) => (text.match(new RegExp(`^# ${name} (.*)$`, 'm')) || [])[1] ?? null;
    return { player: field('player'), date: field('date') };
  }

  function withPlayer(text, player) {
    return text.replace(/^# player .*$/m, `# player ${player}`);
  }

  // --- the store

  let opening = null;
  function database() {
    opening ??= new Promise((done, failed) => {
      if (!window.indexedDB) {
        failed(new Error('this browser has no IndexedDB'));
        return;
      }
      let request;
      try {
        request = indexedDB.open('brodenhaim', 1);
      } catch (e) {
        failed(e);
        return;
      }
      request.onupgradeneeded = () => {
        request.result.createObjectStore('games', { keyPath: 'id', autoIncrement: true });
      };
      request.onsuccess = () => done(request.result);
      request.onerror = () => failed(request.error ?? new Error('the store cannot be opened'));
      request.onblocked = () => failed(new Error('another tab holds an older store'));
    });
    opening.catch(() => {
      opening = null;
    });
    return opening;
  }

  async function transact(mode, work) {
    const db = await database();
    return new Promise((done, failed) => {
      const tx = db.transaction('games', mode);
      const result = work(tx.objectStore('games'));
      tx.oncomplete = () => done(result.result ?? result);
      tx.onerror = () => failed(tx.error ?? new Error('the store refused the game'));
      tx.onabort = () => failed(tx.error ?? new Error('the store refused the game'));
    });
  }

  const put = (entry) => transact('readwrite', (games) => games.put(entry));
  const all = () => transact('readonly', (games) => games.getAll());

  function best(games) {
    return games
      .filter((g) => g.finished)
      .sort((a, b) => b.score - a.score || a.id - b.id)
      .slice(0, kTen);
  }

  function refused(e) {
    api.refused = e.message || String(e);
    status.textContent = `This browser does not keep games here (${api.refused}); the game plays on.`;
    section.hidden = false;
  }

  // --- showing

  function download(entry) {
    const link = document.createElement('a');
    link.textContent = 'Download';
    link.download = `brodenhaim-game-${entry.id}.txt`;
    link.href = URL.createObjectURL(new Blob([entry.record], { type: 'text/plain' }));
    return link;
  }

  function button(words, action) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = words;
    b.addEventListener('click', action);
    return b;
  }

  async function render(markId = api.lastId) {
    let games;
    try {
      games = await all();
    } catch (e) {
      refused(e);
      return;
    }
    const rows = best(games).map((g, i) => {
      const tr = document.createElement('tr');
      if (g.id === markId) tr.className = 'new';
      for (const value of [i + 1, g.player, g.score, g.level, g.date.slice(0, 10)]) {
        const td = document.createElement('td');
        td.textContent = String(value);
        tr.appendChild(td);
      }
      const actions = document.createElement('td');
      actions.append(button('Watch', () => window.brodenhaim.replay(g.record, 'watch')), ' ', download(g),
        ...(window.brodenhaimBoard?.rowActions(g) ?? []));
      tr.appendChild(actions);
      return tr;
    });
    table.tBodies[0].replaceChildren(...rows);
    section.hidden = false;
  }

  // --- a game has ended

  let pending = null; // a replayed file's game, offered for the table
  let keeping = Promise.resolve(); // the last game's keeping, until it is done

  async function keep(game, player, date) {
    const entry = {
      date,
      player,
      score: game.score,
      level: game.level,
      frames: game.frames,
      exitCode: game.exitCode,
      finished: game.exitCode === 0,
      record: recordText(game, player, date),
    };
    entry.id = await put(entry);
    api.kept += 1;
    api.lastId = entry.id;
    if (api.kept === 1 && navigator.storage && navigator.storage.persist) {
      // A browser may clear a site's store to make room, unless asked not to.
      navigator.storage.persist().catch(() => {});
    }
    return entry;
  }

  // kind: null for a game played here, 'watch' for a kept game watched,
  // 'offer' for a file opened or dropped.
  api.gameEnded = async function (game, kind) {
    if (kind === 'watch') return;
    if (kind === 'offer') {
      pending = game.exitCode === 0 ? game : null;
      offer.hidden = pending === null;
      return;
    }
    keeping = (async () => {
      try {
        const entry = await keep(game, storedName() ?? 'Player', utcNow());
        nameForm.hidden = storedName() !== null || !entry.finished;
        if (!nameForm.hidden) nameInput.value = '';
      } catch (e) {
        refused(e);
      }
    })();
  };

  // The program has ended and its credits show: the table beside them.
  api.shown = function () {
    keeping.then(() => api.refused === null && render());
  };

  nameForm.addEventListener('submit', async (e) => {
    e.preventDefault();
    const name = nameInput.value.trim();
    const problem = nameProblem(name);
    if (problem) {
      status.textContent = problem;
      return;
    }
    try {
      localStorage.setItem(kNameKey, name);
    } catch {
      // not kept: asked again next time
    }
    nameForm.hidden = true;
    status.textContent = '';
    try {
      const games = await all();
      const last = games.find((g) => g.id === api.lastId);
      if (last) {
        last.player = name;
        last.record = withPlayer(last.record, name);
        await put(last);
      }
    } catch (e) {
      refused(e);
    }
    render();
  });

  // --- files: one game replayed and offered, the whole table out and in

  let offered = null; // the text of the file being replayed
  async function openScript(file) {
    offered = await file.text();
    offer.hidden = true;
    window.brodenhaim.replay(offered, 'offer');
  }

  offer.addEventListener('click', async () => {
    if (!pending || offered === null) return;
    const header = recordHeader(offered);
    const player = header?.player && !nameProblem(header.player) ? header.player : storedName() ?? 'Player';
    try {
      await keep(pending, player, header?.date ?? utcNow());
    } catch (e) {
      refused(e);
    }
    pending = null;
    offer.hidden = true;
    render();
  });

  fileInput.addEventListener('change', () => {
    if (fileInput.files[0]) openScript(fileInput.files[0]);
    fileInput.value = '';
  });
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    const file = e.dataTransfer?.files?.[0];
    if (file) openScript(file);
  });

  document.getElementById('hall-export').addEventListener('click', async () => {
    try {
      const games = await all();
      const bundle = JSON.stringify({ format: kBundle, version: 1, games: games.map(({ id, ...g }) => g) });
      const link = document.createElement('a');
      link.download = 'brodenhaim-hall.json';
      link.href = URL.createObjectURL(new Blob([bundle], { type: 'application/json' }));
      link.click();
    } catch (e) {
      refused(e);
    }
  });

  bundleInput.addEventListener('change', async () => {
    const file = bundleInput.files[0];
    bundleInput.value = '';
    if (!file) return;
    try {
      const bundle = JSON.parse(await file.text());
      if (bundle?.format !== kBundle || !Array.isArray(bundle.games)) {
        throw new Error('not an exported hall of fame');
      }
      const have = new Set((await all()).map((g) => g.record));
      let added = 0;
      for (const g of bundle.games) {
        if (typeof g.record !== 'string' || have.has(g.record) || !recordHeader(g.record)) continue;
        const entry = {
          date: String(g.date),
          player: String(g.player),
          score: Number(g.score) | 0,
          level: Number(g.level) | 0,
          frames: Number(g.frames) >>> 0,
          exitCode: Number(g.exitCode) | 0,
          finished: g.exitCode === 0,
          record: g.record,
        };
        await put(entry);
        have.add(g.record);
        added += 1;
      }
      status.textContent = `${added} games added.`;
      render(null);
    } catch (e) {
      status.textContent = `Cannot import ${file.name}: ${e.message}`;
    }
  });

  // board.js found the board: the rows get its button.
  document.addEventListener('brodenhaim-board', () => {
    if (!section.hidden) render(null);
  });

  // The table is there from the start when games are kept.
  all().then((games) => games.length > 0 && render(null), () => {});
})();
