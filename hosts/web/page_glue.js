// The JavaScript side of page_glue.h: hands what the web host gives over to
// the page's script (Module.page, set up by page.js before the game loads).
mergeInto(LibraryManager.library, {
  web_show_picture: function (rgba) {
    Module['page'].showPicture(HEAPU8, rgba);
  },
  web_set_phase: function (phase) {
    Module['page'].setPhase(UTF8ToString(phase));
  },
  web_frame_ended: function (frame, score, lives, lostMs) {
    Module['page'].frameEnded(frame >>> 0, score >>> 0, lives, lostMs);
  },
  web_program_ended: function (exitCode, cells, cursorRow, cursorColumn, state, trace) {
    Module['page'].programEnded({
      exitCode: exitCode,
      cells: HEAPU8.slice(cells, cells + 80 * 25 * 2),
      cursorRow: cursorRow,
      cursorColumn: cursorColumn,
      state: UTF8ToString(state),
      trace: UTF8ToString(trace),
    });
  },
  web_game_ended: function (version, input, score, level, frames, exitCode, lastState, checkpoints) {
    Module['page'].gameEnded({
      version: UTF8ToString(version),
      input: UTF8ToString(input),
      score: score >>> 0,
      level: level >>> 0,
      frames: frames >>> 0,
      exitCode: exitCode,
      lastState: UTF8ToString(lastState),
      checkpoints: UTF8ToString(checkpoints),
    });
  },
  web_digests: function (lines) {
    Module['page'].digests(UTF8ToString(lines));
  },
  web_flat_out: function () {
    return Module['page'].flatOut ? 1 : 0;
  },
  web_trace: function () {
    return Module['page'].trace ? 1 : 0;
  },
  web_quiet: function () {
    return Module['page'].quiet ? 1 : 0;
  },
  web_fail: function (message) {
    Module['page'].fail(UTF8ToString(message));
  },
  web_script_length: function () {
    return lengthBytesUTF8(Module['page'].scriptText);
  },
  web_script_copy: function (buffer, size) {
    stringToUTF8(Module['page'].scriptText, buffer, size);
  },
  // The sleep ends from a task of its own: the handler that had the input
  // is still inside the program when it calls web_input_arrived.
  web_await_input__deps: ['$Asyncify', '$safeSetTimeout'],
  web_await_input: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['inputArrived'] = function () {
        Module['inputArrived'] = null;
        safeSetTimeout(wakeUp, 0);
      };
    });
  },
  web_input_arrived: function () {
    if (Module['inputArrived']) {
      Module['inputArrived']();
    }
  },
});
