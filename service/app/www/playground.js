// The turtle panel as a place to draw: the drawing follows the code as it
// is typed, and a mistake is marked where it is. The editor is the
// system's CodeMirror where the service serves it, and the plain text area
// otherwise. A mistake is shown only once typing has paused, or the cursor
// has left its line, and never for the word being typed at the end of the
// code. The rest of the playground (the turtle, My drawings, Share, the
// downloads, the views) is playground_page.mjs's.
import { t, tn } from './words.mjs';
import { startPlayground } from './playground_page.mjs';
import { statementSpan } from './turtle_player.mjs';
import { classDrawing, classOf, startHandIn } from './class_pupil.mjs';

(function () {
  const panel = document.getElementById('turtle');
  const area = document.getElementById('source');
  if (!panel || !area || !panel.querySelector('.play-area')) return;

  // Looked up in the panel, which stays whole even once the upload's answer
  // has taken the page's place.
  const $ = (id) => panel.querySelector('#' + id);
  const form = panel.querySelector('form.turtle');
  const nameField = $('drawing-name');
  const errorBox = $('source-error');
  const announce = $('announce');
  const status = $('drawing-status');
  const PAUSE_MS = 150;
  const MISTAKE_PAUSE_MS = 1000; // typing paused this long shows a mistake
  let page = null; // the rest of the playground, once started

  // --- The editor -------------------------------------------------------

  function defineMode() {
    CodeMirror.defineSimpleMode('turtle', {
      start: [
        { regex: /(?:VW|RE|WH|FARBE|STIFT)\b/, token: 'keyword' },
        { regex: /(?:rot|blau|gruen|gelb|schwarz)\b/, token: 'atom' },
        { regex: /\d+/, token: 'number' },
        { regex: /[[\]]/, token: 'bracket' },
        { regex: /\S/, token: null },
      ],
    });
  }

  // The code, whichever editor holds it, behind one small interface.
  function makeEditor() {
    if (!window.CodeMirror || !CodeMirror.defineSimpleMode) return plainEditor();
    defineMode();
    const cm = CodeMirror.fromTextArea(area, {
      mode: 'turtle',
      lineNumbers: true,
      inputStyle: 'contenteditable',
      viewportMargin: Infinity,
      lineWrapping: true,
      screenReaderLabel: t('Turtle code'),
      // Tab and Shift+Tab move on, as everywhere else on the page; lines
      // are moved in and out with Ctrl+] and Ctrl+[.
      extraKeys: { Tab: false, 'Shift-Tab': false },
    });
    const input = cm.getInputField();
    input.setAttribute('aria-labelledby', 'source-label');
    let marks = [];
    let markedLine = null;
    let running = null; // the mark of the statement the turtle runs
    // A place of the compiler's (line, column in characters) in the editor.
    const at = (line, column) => {
      const row = Math.max(0, Math.min(line - 1, cm.lastLine()));
      return { line: row, ch: chOf(cm.getLine(row) || '', column) };
    };
    const markSpan = (place, className) => {
      let from = at(place.line, place.column);
      let to = at(place.endLine || place.line, place.endColumn || place.column);
      // A place between characters (a missing number at the end of a line):
      // the character before it, or after it at the start of a line.
      if (from.line === to.line && to.ch <= from.ch) {
        const length = (cm.getLine(from.line) || '').length;
        if (from.ch > 0) from = { line: from.line, ch: from.ch - 1 };
        else if (length > 0) to = { line: to.line, ch: 1 };
        else return;
        if (to.ch <= from.ch) to = { line: to.line, ch: from.ch + 1 };
      }
      marks.push(cm.markText(from, to, { className, attributes: { title: t('mistake') } }));
    };
    return {
      input,
      get: () => cm.getValue(),
      // Through the document, so that Ctrl+Z brings the earlier code back.
      replace: (text) => cm.replaceRange(text, { line: 0, ch: 0 },
        { line: cm.lastLine(), ch: cm.getLine(cm.lastLine()).length }, 'load'),
      // Another drawing: a document of its own, which Ctrl+Z cannot leave.
      set(text) {
        cm.setValue(text);
        cm.clearHistory();
      },
      // Marks the statement at a place of the compiler's and keeps it in view.
      highlight(line, column) {
        if (running) running.clear();
        const row = Math.max(0, Math.min(line - 1, cm.lastLine()));
        const [from, to] = statementSpan(cm.getLine(row) || '', column);
        running = cm.markText({ line: row, ch: from }, { line: row, ch: to }, { className: 'cm-running' });
        cm.scrollIntoView({ line: row, ch: from }, 40);
      },
      unhighlight() {
        if (running) running.clear();
        running = null;
      },
      refresh: () => cm.refresh(),
      focus: () => cm.focus(),
      onChange: (handler) => cm.on('changes', handler),
      onCursor: (handler) => cm.on('cursorActivity', handler),
      onBlur: (handler) => cm.on('blur', handler),
      focused: () => cm.hasFocus(),
      // The cursor as the compiler counts: line and column from 1.
      cursor() {
        const place = cm.getCursor();
        return { line: place.line + 1, column: columnOf(cm.getLine(place.line) || '', place.ch) };
      },
      end() {
        const last = cm.lastLine();
        return { line: last + 1, column: columnOf(cm.getLine(last), cm.getLine(last).length) };
      },
      mark(found) {
        this.unmark();
        markSpan(found, 'cm-mistake');
        for (const place of found.related || []) markSpan(place, 'cm-mistake-related');
        markedLine = cm.addLineClass(at(found.line, 1).line, 'wrap', 'cm-mistake-line');
      },
      unmark() {
        for (const mark of marks) mark.clear();
        if (markedLine) cm.removeLineClass(markedLine, 'wrap', 'cm-mistake-line');
        marks = [];
        markedLine = null;
      },
      jump(line, column) {
        cm.focus();
        cm.setCursor(at(line, column));
        cm.scrollIntoView(null, 60);
      },
      save: () => cm.save(),
    };
  }

  function plainEditor() {
    const lines = () => area.value.split('\n');
    // The offset in the text of a place of the compiler's.
    const offsetOf = (line, column) => {
      const all = lines();
      const row = Math.max(0, Math.min(line - 1, all.length - 1));
      let offset = 0;
      for (let i = 0; i < row; i++) offset += all[i].length + 1;
      return offset + chOf(all[row], column);
    };
    const placeOf = (offset) => {
      const before = area.value.slice(0, offset).split('\n');
      const row = before[before.length - 1];
      return { line: before.length, column: columnOf(row, row.length) };
    };
    return {
      input: area,
      get: () => area.value,
      replace(text) {
        area.focus();
        area.select();
        // execCommand keeps the browser's undo history; setting the value does not.
        if (!document.execCommand('insertText', false, text)) area.value = text;
      },
      set(text) {
        area.value = text;
      },
      // A text area cannot mark a statement without moving its selection.
      highlight() {},
      unhighlight() {},
      refresh() {},
      focus: () => area.focus(),
      onChange: (handler) => area.addEventListener('input', handler),
      onCursor: (handler) => {
        area.addEventListener('keyup', handler);
        area.addEventListener('click', handler);
      },
      onBlur: (handler) => area.addEventListener('blur', handler),
      focused: () => document.activeElement === area,
      cursor: () => placeOf(area.selectionEnd),
      end: () => placeOf(area.value.length),
      mark() {},
      unmark() {},
      jump(line, column) {
        const offset = offsetOf(line, column);
        area.focus();
        area.setSelectionRange(offset, offset);
      },
      save() {},
    };
  }

  // The compiler counts columns in characters from 1; the editor in UTF-16
  // units from 0.
  function chOf(text, column) {
    let at = 0;
    for (let i = 1; i < column && at < text.length; i++) at += text.codePointAt(at) > 0xffff ? 2 : 1;
    return at;
  }

  function columnOf(text, ch) {
    return Array.from(text.slice(0, ch)).length + 1;
  }

  const editor = makeEditor();
  document.documentElement.classList.add(window.CodeMirror ? 'with-editor' : 'plain-editor');

  // --- The preview ------------------------------------------------------

  let timer = 0;
  let running = null;

  function schedule(delay = PAUSE_MS) {
    clearTimeout(timer);
    timer = setTimeout(preview, delay);
  }

  async function preview() {
    if (!panel.isConnected) return;
    const code = editor.get();
    if (running) running.abort();
    const control = (running = new AbortController());
    let answer;
    try {
      const response = await fetch('/turtle/preview', {
        method: 'POST', body: new URLSearchParams({ source: code }), signal: control.signal,
      });
      if (response.status === 503) return schedule(300 + Math.random() * 400);
      answer = await response.json();
      if (!response.ok) return say(answer.error ? answer.error.message : t('No preview now.'));
    } catch (error) {
      if (error.name === 'AbortError') return;
      schedule(2000);
      return say(t('The service could not be reached; the drawing follows once it answers.'));
    } finally {
      if (running === control) running = null;
    }
    // An answer for code that has changed since: the next one follows.
    if (editor.get() !== code) return;
    if (answer.diagnostics.length > 0) mistakes.found(answer.diagnostics[0]);
    else showDrawing(answer);
  }

  function say(text) {
    if (page) page.say(text);
    else status.textContent = text;
  }

  // What the mistake box and the live region say of a mistake.
  function mistakeText(found) {
    // TRANSLATORS: a mistake ({1}) and how to fix it ({2}), as one text.
    const what = found.hint ? t('{1}. {2}', found.message, found.hint) : found.message;
    // TRANSLATORS: where a mistake is in the code: its line and column.
    return t('Line {1}, column {2}: {3}', found.line, found.column, what);
  }

  // The calm way to show a mistake: the newest one found waits while the
  // code is being typed, and is shown once typing has paused, the cursor
  // has left the line that was typed on, or the editor is left; never
  // while it is the word being typed at the end of the code. A shown one
  // stays, its marks moving with the text, until the code draws again or
  // another one takes its place.
  const mistakes = (() => {
    let waiting = null; // found, not shown yet
    let shown = null;
    let paused = true;
    let typedLine = 0;
    let left = false;
    let away = false; // the editor has lost the focus since the last change
    let pause = 0;
    const announced = new Set(); // each distinct mistake is announced once

    const same = (a, b) => a && b && a.message === b.message && a.hint === b.hint;
    // The mistake ends where the cursor is, at the end of the code.
    const beingTyped = (found) => {
      if (away) return false;
      const cursor = editor.cursor();
      const end = editor.end();
      if (cursor.line !== end.line || cursor.column !== end.column) return false;
      const line = found.endLine || found.line;
      const column = found.endColumn || found.column;
      return line === cursor.line && column === cursor.column;
    };
    const consider = () => {
      if (!waiting || !(paused || left) || beingTyped(waiting)) return;
      show(waiting);
      waiting = null;
    };
    const show = (found) => {
      shown = found;
      editor.mark(found);
      const text = mistakeText(found);
      errorBox.replaceChildren();
      const line = document.createElement('p');
      line.textContent = text;
      errorBox.append(line);
      for (const place of found.related || []) {
        const second = document.createElement('p');
        second.className = 'related';
        second.textContent = t('Line {1}, column {2}: {3}', place.line, place.column, place.message);
        errorBox.append(second);
      }
      const jump = document.createElement('button');
      jump.type = 'button';
      jump.className = 'secondary';
      jump.textContent = t('Go to the mistake');
      jump.addEventListener('click', () => editor.jump(found.line, found.column));
      errorBox.append(jump);
      errorBox.hidden = false;
      errorBox.dataset.line = found.line;
      errorBox.dataset.column = found.column;
      editor.input.setAttribute('aria-invalid', 'true');
      editor.input.setAttribute('aria-describedby', 'source-error');
      // The last good drawing fades only now, so nothing flashes while typing.
      panel.classList.add('has-mistake');
      say(t('Not drawn: there is a mistake.'));
      if (page) page.mistake(text);
      if (!announced.has(text)) announce.textContent = text;
      announced.add(text);
    };
    const hide = () => {
      shown = null;
      editor.unmark();
      errorBox.hidden = true;
      errorBox.replaceChildren();
      editor.input.removeAttribute('aria-invalid');
      editor.input.removeAttribute('aria-describedby');
      panel.classList.remove('has-mistake');
      if (page) page.mistake(null);
    };
    return {
      // The code changed: a pause is waited for again.
      typed() {
        paused = false;
        left = false;
        // A change made elsewhere (an example loaded) is not being typed.
        away = !editor.focused();
        typedLine = editor.cursor().line;
        clearTimeout(pause);
        pause = setTimeout(() => {
          paused = true;
          consider();
        }, MISTAKE_PAUSE_MS);
      },
      moved() {
        if (editor.cursor().line !== typedLine) left = true;
        consider();
      },
      blurred() {
        left = true;
        away = true;
        consider();
      },
      found(found) {
        if (same(shown, found)) {
          shown = found;
          editor.mark(found);
          return;
        }
        if (shown) hide();
        waiting = found;
        consider();
      },
      // The code draws: the mistake, if one was shown, is mended.
      // Whether one had been shown.
      mended() {
        waiting = null;
        const was = shown;
        hide();
        if (was) announce.textContent = t('The mistake is mended.');
        announced.clear();
        return Boolean(was);
      },
    };
  })();

  function showDrawing(answer) {
    const mended = mistakes.mended();
    // A note (a NUL that ended the program) follows what was drawn.
    const note = answer.notes && answer.notes[0];
    const lines = (answer.cut ?
      tn('{1} line, the preview stops there; the PDF has them all.',
        '{1} lines, the preview stops there; the PDF has them all.', answer.lines, answer.lines) :
      tn('{1} line.', '{1} lines.', answer.lines, answer.lines)) +
      (note ? ' ' + mistakeText(note) : '');
    if (!page.show(answer, lines)) return say(t('The service sent a drawing this page cannot show.'));
    $('sheet').dataset.lines = String(answer.lines);
    $('off-page').hidden = !answer.offPage;
    if (answer.offPage && !mended) announce.textContent = $('off-page').textContent;
  }

  // --- Wiring ---------------------------------------------------------------

  const classSection = document.getElementById('class');
  page = startPlayground({
    panel, editor, nameField, say: (text) => { status.textContent = text; },
    announce: (text) => { announce.textContent = text; },
    opening: classSection ? (drawings) => classDrawing(drawings, classOf(classSection)) : null,
  });
  if (classSection) startHandIn({ section: classSection, page, announce: (text) => { announce.textContent = text; } });
  editor.onChange(() => {
    mistakes.typed();
    schedule();
    page.changed();
  });
  editor.onCursor(() => mistakes.moved());
  editor.onBlur(() => mistakes.blurred());
  // Without the script the form posts the code; with it, it makes the PDF.
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    $('download-pdf').click();
  });

  preview();
})();
