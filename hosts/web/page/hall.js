// The page's hall of fame: every game played here that reached play is kept
// in this browser's IndexedDB as its replay record (the script of its
// input with a header of what it gave, as the desktop program writes it:
// docs/hall-of-fame.md). After a game the ten best are shown beside the
// credits, each with Watch and Download; a script file opened or dropped
// on the page is replayed and, once finished, offered for the table; the
// whole table goes out as one file, and comes back game by game, each
// replayed out of sight and kept only at what its replay gives.
// page.js calls gameEnded() and shown(); this file calls page.js's
// window.brodenhaim.replay(text, kind) to play a script.
(function () {
  'use strict';

  const kFormat = 1;
  const kDigestEvery = 500;
  const kTen = 10;
  const kNameKey = 'brodenhaim-player';
  const kBundle = 'brodenhaim-hall';
  // The largest file of games read, as a script or a record may be.
  const kMostFileBytes = 16 << 20;
  // The most frames a replay of an imported game runs, as the desktop
  // program's replays: about 40 hours of play.
  const kRefusalsShown = 5;
  // An import gives the page a turn at least this often, and between games.
  const kTurnEveryMs = 50;
  const kNothingKept = 'No finished game is kept in this browser yet.';

  const section = document.getElementById('hall');
  const table = document.getElementById('hall-table');
  const status = document.getElementById('hall-status');
  const nameForm = document.getElementById('hall-name');
  const nameInput = document.getElementById('hall-name-input');
  const offer = document.getElementById('hall-offer');
  const fileInput = document.getElementById('hall-file');
  const bundleInput = document.getElementById('hall-import-file');
  const progress = document.getElementById('hall-progress');
  const refusals = document.getElementById('hall-refusals');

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

  // What a record says of itself that counts: its format, and the player
  // and date of its header; null for a file with no header.
  function recordHeader(text) {
    if (!text.startsWith('# brodenhaim-replay ')) return null;
    const field = (name) => (text.match(new RegExp(`^# ${name} (.*)$`, 'm')) || [])[1] ?? null;
    const date = field('date');
    return {
      format: field('brodenhaim-replay'),
      player: field('player'),
      date: /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/.test(date ?? '') ? date : null,
    };
  }

  // The script of a record: its lines but the header's.
  function scriptOf(record) {
    return record.replace(/^#.*(\n|$)/gm, '');
  }

  function results(r) {
    return `score ${r.score}, level ${r.level} after ${r.frames} frames, exit ${r.exitCode}`;
  }

  // What is wrong with a replayed game as a game to keep, as the desktop
  // program's import says it ('' for nothing): a record of another format,
  // or a replay that failed or did not finish. What a file claims (its
  // result, its checkpoints, the table's own fields) counts for nothing: a
  // game is kept at what its replay gives. `run` is what replayQuietly gives.
  function replayProblem(run, header) {
    if (header && header.format !== String(kFormat)) {
      return `is a record of format ${header.format}, and this page reads ${kFormat}`;
    }
    if (run.error) return `cannot be replayed: ${run.error}`;
    const game = run.game;
    if (!game || game.exitCode !== 0) {
      return `is not a finished game (its replay ends with exit code ${run.exitCode} after ${game?.frames ?? 0} frames)`;
    }
    return '';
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
  // All or none, in one transaction.
  const putAll = (entries) =>
    transact('readwrite', (games) => {
      for (const entry of entries) games.put(entry);
      return {};
    });
  const all = () => transact('readonly', (games) => games.getAll());

  function best(games) {
    return games
      .filter((g) => g.finished)
      .sort((a, b) => b.score - a.score || a.id - b.id)
      .slice(0, kTen);
  }

  // A line of the hall of fame's, shown with it.
  function say(line) {
    status.textContent = line;
    section.hidden = false;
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
    table.hidden = rows.length === 0;
    if (rows.length === 0 && status.textContent === '') status.textContent = kNothingKept;
    if (rows.length > 0 && status.textContent === kNothingKept) status.textContent = '';
    section.hidden = false;
  }

  // --- a game has ended

  let pending = null; // a replayed file's game, offered for the table
  let keeping = Promise.resolve(); // the last game's keeping, until it is done

  function entryOf(game, player, date) {
    return {
      date,
      player,
      score: game.score,
      level: game.level,
      frames: game.frames,
      exitCode: game.exitCode,
      finished: game.exitCode === 0,
      record: recordText(game, player, date),
    };
  }

  let persisting = false;
  function askToPersist() {
    if (!persisting && navigator.storage && navigator.storage.persist) {
      // A browser may clear a site's store to make room, unless asked not to.
      persisting = true;
      navigator.storage.persist().catch(() => {});
    }
  }

  async function keep(game, player, date) {
    const entry = entryOf(game, player, date);
    entry.id = await put(entry);
    api.kept += 1;
    api.lastId = entry.id;
    askToPersist();
    return entry;
  }

  // The name a record gives, where it is one, else this browser's.
  function playerOf(header, fallback) {
    for (const name of [header?.player, fallback]) {
      if (typeof name === 'string' && !nameProblem(name)) return name;
    }
    return storedName() ?? 'Player';
  }

  // kind: null for a game played here, 'watch' for a kept game watched,
  // 'offer' for a file opened or dropped.
  api.gameEnded = async function (game, kind) {
    if (kind === 'watch') return;
    if (kind === 'offer') {
      const problem = replayProblem({ game, exitCode: game.exitCode }, recordHeader(offered ?? ''));
      pending = problem ? null : game;
      offer.hidden = pending === null;
      if (problem) say(`${offeredName} ${problem}; it is not offered for the table.`);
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
  let offeredName = '';
  async function openScript(file) {
    if (file.size > kMostFileBytes) {
      say(`Cannot replay ${file.name}: it is larger than ${kMostFileBytes >> 20} MiB.`);
      return;
    }
    const text = await file.text();
    offer.hidden = true;
    pending = null;
    if (!window.brodenhaim.replay(text, 'offer')) {
      say(`${file.name} can be replayed once this game has ended (Esc ends it).`);
      return;
    }
    offered = text;
    offeredName = file.name;
    status.textContent = '';
  }

  offer.addEventListener('click', async () => {
    if (!pending || offered === null) return;
    const header = recordHeader(offered);
    try {
      await keep(pending, playerOf(header), header?.date ?? utcNow());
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
  // A file dropped anywhere on the page: an exported table is imported,
  // anything else replayed as a script.
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    const file = e.dataTransfer?.files?.[0];
    if (!file) return;
    if (/\.json$/i.test(file.name) || file.type === 'application/json') {
      importTable(file);
    } else {
      openScript(file);
    }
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

  // Each game of an exported table is replayed out of sight, one after
  // another (the page goes on meanwhile), and kept at what its replay gives
  // when it is a finished game (what the file claims counts for nothing); the
  // games it keeps go into the store in one transaction at the end, so a
  // file refused, damaged or cut short changes nothing already kept.
  let importing = false;

  function gamesWord(n) {
    return n === 1 ? '1 game' : `${n} games`;
  }

  async function readTable(file) {
    if (file.size > kMostFileBytes) throw new Error(`it is larger than ${kMostFileBytes >> 20} MiB`);
    let bundle;
    try {
      bundle = JSON.parse(await file.text());
    } catch {
      bundle = null;
    }
    if (bundle?.format !== kBundle || !Array.isArray(bundle.games)) {
      throw new Error('it is not an exported hall of fame (another kind of file, or damaged)');
    }
    if (bundle.version !== 1) throw new Error(`it is a hall of fame of another version (${String(bundle.version)})`);
    return bundle.games;
  }

  async function importTable(file) {
    if (importing) {
      say(`Cannot import ${file.name}: another file is being imported.`);
      return;
    }
    importing = true;
    bundleInput.disabled = true;
    refusals.replaceChildren();
    try {
      const games = await readTable(file);
      const have = new Set((await all()).map((g) => scriptOf(g.record)));
      const adding = [];
      const lines = []; // the first of the refusals
      let refusedGames = 0;
      const refuse = (line) => {
        refusedGames += 1;
        if (lines.length < kRefusalsShown) lines.push(line);
      };
      let already = 0;
      say(`Replaying the ${gamesWord(games.length)} of ${file.name}\u2026`);
      progress.hidden = false;
      let turn = 0; // when the page last had its turn
      for (const [i, g] of games.entries()) {
        if (performance.now() - turn > kTurnEveryMs) {
          progress.textContent = `Replaying game ${i + 1} of ${games.length}\u2026`;
          await new Promise((next) => setTimeout(next, 0));
          turn = performance.now();
        }
        const record = typeof g?.record === 'string' ? g.record : null;
        const header = record === null ? null : recordHeader(record);
        const player = playerOf(header, g?.player);
        const name = `Game ${i + 1} (${player}, score ${Number.isInteger(g?.score) ? g.score : '?'})`;
        if (!header) {
          refuse(`${name} has no replay record.`);
          continue;
        }
        if (!/^seed /m.test(scriptOf(record))) {
          refuse(`${name} has no seed line: its game cannot be replayed.`);
          continue;
        }
        progress.textContent = `Replaying game ${i + 1} of ${games.length}\u2026`;
        const run = await window.brodenhaim.replayQuietly(record);
        turn = 0; // a turn between games, whatever the replay took
        const problem = replayProblem(run, header);
        if (problem) {
          refuse(`${name} ${problem}.`);
        } else if (have.has(run.game.input)) {
          already += 1;
        } else {
          have.add(run.game.input);
          adding.push(entryOf(run.game, player, header.date ?? utcNow()));
        }
      }
      await putAll(adding);
      if (adding.length > 0) askToPersist();
      // The table first, then the line that says it is done.
      status.textContent = '';
      await render(null);
      const here = already > 0 ? `, ${already} already here` : '';
      if (refusedGames > lines.length) lines.push(`and ${refusedGames - lines.length} more refused.`);
      refusals.replaceChildren(...lines.map((line) => Object.assign(document.createElement('li'), { textContent: line })));
      say(`${file.name}: ${gamesWord(adding.length)} kept, ${refusedGames} refused${here}.`);
    } catch (e) {
      say(`Cannot import ${file.name}: ${e.message}; nothing of it is kept.`);
    } finally {
      progress.hidden = true;
      importing = false;
      bundleInput.disabled = false;
    }
  }

  bundleInput.addEventListener('change', () => {
    const file = bundleInput.files[0];
    bundleInput.value = '';
    if (file) importTable(file);
  });

  // board.js found the board: the rows get its button.
  document.addEventListener('brodenhaim-board', () => {
    if (!section.hidden) render(null);
  });

  // The table is there from the start when games are kept.
  all().then((games) => games.length > 0 && render(null), () => {});
})();
