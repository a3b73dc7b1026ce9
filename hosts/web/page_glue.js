// The JavaScript side of page_glue.h: hands what the web host gives over to
// the page's script (Module.page, set up by page.js before the game loads).
mergeInto(LibraryManager.library, {
  web_show_picture: function (rgba) {
    Module['page'].showPicture(HEAPU8, rgba);
  },
  web_set_phase: function (phase) {
    Module['page'].setPhase(UTF8ToString(phase));
  },
  web_frame_ended: function (frame, lostMs) {
    Module['page'].frameEnded(frame >>> 0, lostMs);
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
  web_digests: function (lines) {
    Module['page'].digests(UTF8ToString(lines));
  },
  web_flat_out: function () {
    return Module['page'].flatOut ? 1 : 0;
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
});
