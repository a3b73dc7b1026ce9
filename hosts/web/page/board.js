// The page and the board: when the page's own site is a brodenhaim-server
// (docs/api.md), its open and daily boards show beside the hall of fame,
// each game with a watch link (?game=ID, which page.js plays), and the hall
// of fame's finished games get "Send to the board". A game sent while the
// board cannot be reached waits in this browser (localStorage) and goes
// when the page is online again. On a static site, or offline from the
// start, none of this shows, and nothing is asked of /api/.
// hall.js asks rowActions(game) for a row's buttons and listens for the
// 'brodenhaim-board' event to draw its rows again.
(function () {
  'use strict';

  const kQueueKey = 'brodenhaim-board-queue';
  const kShown = 10;

  const section = document.getElementById('board');
  const status = document.getElementById('board-status');
  const openBody = document.getElementById('board-open').tBodies[0];
  const dailyBody = document.getElementById('board-daily').tBodies[0];
  const dailyTitle = document.getElementById('board-daily-title');

  const api = { available: false, daily: null, sent: 0, queued: 0, ready: null };
  window.brodenhaimBoard = api;

  async function ask(path, init) {
    const response = await fetch('api/v1/' + path, init);
    let body = null;
    try {
      body = await response.json();
    } catch {
      // not JSON: body stays null
    }
    return { status: response.status, body };
  }

  // The board is there when the page's site says so (a cookie its server
  // sets with the page's files) and gives the day's seed.
  async function probe() {
    if (!document.cookie.split(/;\s*/).includes('brodenhaim-board=1')) return false;
    try {
      const r = await ask('daily');
      if (r.status === 200 && Number.isInteger(r.body?.seed) && typeof r.body.day === 'string') {
        api.daily = r.body;
        return true;
      }
    } catch {
      // offline, or a static site
    }
    return false;
  }

  function rowsOf(tbody, games) {
    tbody.replaceChildren(
      ...games.map((g) => {
        const tr = document.createElement('tr');
        for (const value of [g.rank, g.name, g.score, g.level]) {
          const td = document.createElement('td');
          td.textContent = String(value);
          tr.appendChild(td);
        }
        const watch = document.createElement('a');
        watch.textContent = 'Watch';
        watch.href = '?game=' + encodeURIComponent(String(g.id));
        const td = document.createElement('td');
        td.appendChild(watch);
        tr.appendChild(td);
        return tr;
      }),
    );
  }

  async function show() {
    try {
      const [open, daily] = await Promise.all([
        ask(`boards/open?limit=${kShown}`),
        ask(`boards/daily?limit=${kShown}&day=${encodeURIComponent(api.daily.day)}`),
      ]);
      if (open.status === 200) rowsOf(openBody, open.body.games);
      if (daily.status === 200) rowsOf(dailyBody, daily.body.games);
      dailyTitle.textContent = `The daily board, ${api.daily.day}`;
    } catch {
      // offline since: the last rows stay
    }
    section.hidden = false;
  }

  // --- sending, through a queue kept in this browser

  function queue() {
    try {
      const q = JSON.parse(localStorage.getItem(kQueueKey) ?? '[]');
      return Array.isArray(q) ? q : [];
    } catch {
      return [];
    }
  }

  function setQueue(q) {
    try {
      localStorage.setItem(kQueueKey, JSON.stringify(q));
    } catch {
      // not kept: the game goes only while this page is open
    }
    api.queued = q.length;
  }

  // True when the board is done with the game (kept, or refused for good);
  // false when it should be sent again later.
  async function send(item) {
    let r;
    try {
      r = await ask('games', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(item),
      });
    } catch {
      return false;
    }
    if (r.status === 201) {
      api.sent += 1;
      status.textContent = `${item.name}'s ${r.body.score} is number ${r.body.rank} on the ${item.board} board.`;
      return true;
    }
    if (r.status === 429 || r.status >= 500) return false;
    status.textContent = `The board did not take ${item.name}'s game: ${r.body?.error ?? r.status}`;
    return true;
  }

  // One flush at a time; one asked for while another runs (the page came
  // online while the last try was still showing the board) runs once more
  // after it, so that a game queued meanwhile is not left waiting.
  let flushing = null;
  let flushAgain = false;
  function flush() {
    if (flushing) {
      flushAgain = true;
      return flushing;
    }
    flushing = (async () => {
      do {
        flushAgain = false;
        for (let q = queue(); q.length > 0; q = queue()) {
          if (!(await send(q[0]))) {
            status.textContent = `${q.length === 1 ? 'A game waits' : q.length + ' games wait'} to be sent to the board.`;
            break;
          }
          setQueue(queue().slice(1));
        }
        await show();
      } while (flushAgain);
    })().finally(() => {
      flushing = null;
    });
    return flushing;
  }

  // The day's game goes to the daily board, any other to the open one.
  function boardOf(record) {
    const seed = record.match(/^seed (\d+)$/m);
    return seed && api.daily && Number(seed[1]) === api.daily.seed ? 'daily' : 'open';
  }

  api.submit = function (game) {
    const q = queue();
    q.push({ board: boardOf(game.record), name: game.player, record: game.record });
    setQueue(q);
    return flush();
  };

  // The buttons a hall-of-fame row gets.
  api.rowActions = function (game) {
    if (!api.available || !game.finished) return [];
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = 'Send to the board';
    b.addEventListener('click', () => api.submit(game));
    return [' ', b];
  };

  async function connect() {
    if (!(await probe())) return false;
    const first = !api.available;
    api.available = true;
    if (first) document.dispatchEvent(new Event('brodenhaim-board'));
    await flush();
    return true;
  }

  api.queued = queue().length;
  api.ready = connect();
  window.addEventListener('online', () => {
    api.ready = connect();
  });
})();
