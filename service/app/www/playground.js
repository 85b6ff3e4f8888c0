// The turtle panel as a place to draw: the drawing follows the code as it
// is typed, a mistake is marked where it is, the turtle can be watched
// drawing, and the code is kept in the browser, shared by link and saved
// as PDF, PNG or SVG. The editor is the system's CodeMirror where the
// service serves it, and the plain text area otherwise. A mistake is shown
// only once typing has paused, or the cursor has left its line, and never
// for the word being typed at the end of the code.
import { t, tn } from './words.mjs';

(function () {
  const panel = document.getElementById('turtle');
  const area = document.getElementById('source');
  if (!panel || !area || !panel.querySelector('.play-area')) return;

  // Looked up in the panel, which stays whole even once the upload's answer
  // has taken the page's place.
  const $ = (id) => panel.querySelector('#' + id);
  const form = panel.querySelector('form.turtle');
  const nameField = $('drawing-name');
  const sheet = $('sheet');
  const errorBox = $('source-error');
  const announce = $('announce');
  const status = $('drawing-status');
  const PAUSE_MS = 150;
  const MISTAKE_PAUSE_MS = 1000; // typing paused this long shows a mistake
  const SHARE_LIMIT = 4096; // bytes of code a share link carries
  const SAVED_CODE = 'turtle2pdf.code';
  const SAVED_NAME = 'turtle2pdf.name';
  const SPEEDS = [2, 6, 20, 80, 400]; // lines a second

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
    });
    const input = cm.getInputField();
    input.setAttribute('aria-labelledby', 'source-label');
    let marks = [];
    let markedLine = null;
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

  // --- Keeping the code -----------------------------------------------------

  function toBase64Url(text) {
    let binary = '';
    for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64Url(text) {
    const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  }

  function sharedCode() {
    const found = /^#code=([A-Za-z0-9_-]*)$/.exec(location.hash);
    if (!found) return null;
    try {
      return fromBase64Url(found[1]);
    } catch (error) {
      return null;
    }
  }

  function stored(key) {
    try {
      return localStorage.getItem(key);
    } catch (error) {
      return null;
    }
  }

  function store(key, value) {
    try {
      localStorage.setItem(key, value);
    } catch (error) {
      // Private windows may refuse; the code is then kept only on screen.
    }
  }

  // A link's code first, then what was typed here before, unless an
  // example was asked for by its address.
  const shared = sharedCode();
  const chosenExample = new URLSearchParams(location.search).has('example');
  if (shared !== null) {
    area.value = shared;
    history.replaceState(null, '', location.pathname + location.search);
  } else if (!chosenExample && stored(SAVED_CODE) !== null) {
    area.value = stored(SAVED_CODE);
  }
  if (stored(SAVED_NAME)) nameField.value = stored(SAVED_NAME);

  // A link opened in the same tab changes only the fragment.
  window.addEventListener('hashchange', () => {
    const code = sharedCode();
    if (code === null) return;
    history.replaceState(null, '', location.pathname + location.search);
    editor.replace(code);
  });

  const editor = makeEditor();
  document.documentElement.classList.add(window.CodeMirror ? 'with-editor' : 'plain-editor');

  // --- The preview ------------------------------------------------------

  let timer = 0;
  let running = null;
  let latest = null; // the last answer with a drawing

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
    status.textContent = text;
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

  function parseSvg(text) {
    const parsed = new DOMParser().parseFromString(text, 'image/svg+xml');
    const svg = parsed.documentElement;
    if (svg.nodeName !== 'svg') return null;
    if (!svg.getAttribute('viewBox')) {
      const width = parseFloat(svg.getAttribute('width')) || 595;
      const height = parseFloat(svg.getAttribute('height')) || 842;
      svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
    }
    svg.removeAttribute('width');
    svg.removeAttribute('height');
    return document.importNode(svg, true);
  }

  function showDrawing(answer) {
    const svg = parseSvg(answer.svg);
    if (!svg) return say(t('The service sent a drawing this page cannot show.'));
    const mended = mistakes.mended();
    stopAnimation();
    svg.setAttribute('role', 'img');
    svg.setAttribute('aria-label', tn('The drawing: {1} line', 'The drawing: {1} lines', answer.lines, answer.lines));
    sheet.replaceChildren(svg);
    latest = { answer, svg, lines: Array.from(svg.querySelectorAll('line')) };
    $('off-page').hidden = !answer.offPage;
    say(answer.cut ?
      tn('{1} line, the preview stops there; the PDF has them all.',
        '{1} lines, the preview stops there; the PDF has them all.', answer.lines, answer.lines) :
      tn('{1} line.', '{1} lines.', answer.lines, answer.lines));
    sheet.dataset.lines = String(answer.lines);
    if (answer.offPage && !mended) announce.textContent = $('off-page').textContent;
    placeTurtle(latest.lines.length);
  }

  // --- Watching the turtle --------------------------------------------

  let shown = Infinity; // lines on screen while the animation runs
  let playing = 0;

  // The turtle where it stands after `count` lines, with its heading:
  // it starts at (300, 400) on the page, facing up.
  function placeTurtle(count) {
    if (!latest) return;
    const svg = latest.svg;
    let turtle = svg.querySelector('#turtle-mark');
    if (!turtle) {
      turtle = document.createElementNS('http://www.w3.org/2000/svg', 'polygon');
      turtle.id = 'turtle-mark';
      turtle.setAttribute('points', '0,-14 9,9 0,4 -9,9');
      turtle.setAttribute('fill', '#2e8540');
      turtle.setAttribute('stroke', '#fff');
      turtle.setAttribute('stroke-width', '1.5');
      svg.append(turtle);
    }
    const height = svg.viewBox.baseVal.height;
    let x = 300, y = height - 400, heading = 0;
    const line = latest.lines[Math.min(count, latest.lines.length) - 1];
    if (line) {
      const [x1, y1, x2, y2] = ['x1', 'y1', 'x2', 'y2'].map((a) => Number(line.getAttribute(a)));
      x = x2;
      y = y2;
      if (x2 !== x1 || y2 !== y1) heading = (Math.atan2(x2 - x1, y1 - y2) * 180) / Math.PI;
    }
    turtle.setAttribute('transform', `translate(${x} ${y}) rotate(${heading})`);
  }

  function showLines(count) {
    if (!latest) return;
    shown = Math.min(count, latest.lines.length);
    latest.lines.forEach((line, i) => {
      if (i < shown) line.removeAttribute('visibility');
      else line.setAttribute('visibility', 'hidden');
    });
    placeTurtle(shown);
    // TRANSLATORS: the lines drawn so far while the turtle is watched.
    say(t('Line {1} of {2}.', shown, latest.lines.length));
  }

  function stopAnimation() {
    cancelAnimationFrame(playing);
    playing = 0;
    shown = Infinity;
  }

  function play() {
    if (!latest) return;
    if (playing) return;
    if (shown >= latest.lines.length) showLines(0);
    let last = performance.now();
    let carried = 0;
    const tick = (now) => {
      carried += ((now - last) / 1000) * SPEEDS[Number($('speed').value) - 1];
      last = now;
      const more = Math.floor(carried);
      carried -= more;
      if (more > 0) showLines(shown + more);
      if (shown >= latest.lines.length) {
        playing = 0;
        return;
      }
      playing = requestAnimationFrame(tick);
    };
    playing = requestAnimationFrame(tick);
  }

  function pause() {
    cancelAnimationFrame(playing);
    playing = 0;
  }

  function step() {
    if (!latest) return;
    pause();
    showLines(shown >= latest.lines.length ? 1 : shown + 1);
  }

  // --- Keeping and sharing ------------------------------------------------

  function drawingName() {
    // TRANSLATORS: the name a drawing's files get when it has none.
    return nameField.value.trim() || t('drawing');
  }

  function saveAs(url, fileName) {
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
  }

  let converted = null; // { key, pdf, png } of the last conversion

  async function convert() {
    editor.save();
    const key = JSON.stringify([editor.get(), drawingName()]);
    if (converted && converted.key === key) return converted;
    const data = new FormData();
    data.append('name', drawingName());
    data.append('source', editor.get());
    say(t('Making the PDF…'));
    const response = await fetch('/turtle', { method: 'POST', body: data });
    const page = new DOMParser().parseFromString(await response.text(), 'text/html');
    const link = page.querySelector('a.button[href*="/tgetfile/"]');
    if (!response.ok || !link) {
      const notice = page.querySelector('section.notice p');
      throw new Error(notice ? notice.textContent : t('The PDF could not be made.'));
    }
    const thumbnail = page.querySelector('.preview img');
    converted = { key, pdf: link.getAttribute('href'), png: thumbnail && thumbnail.getAttribute('src') };
    say(t('The PDF is ready.'));
    return converted;
  }

  async function download(kind) {
    const name = drawingName();
    if (kind === 'svg') {
      if (!latest) return say(t('There is no drawing to save yet.'));
      const blob = new Blob([latest.answer.svg], { type: 'image/svg+xml' });
      const url = URL.createObjectURL(blob);
      saveAs(url, name + '.svg');
      setTimeout(() => URL.revokeObjectURL(url), 10000);
      return;
    }
    try {
      let files = await convert();
      // The PNG has a short time of its own on the service; a busy one may
      // skip it, so it is asked for once more.
      if (kind === 'png' && !files.png) {
        converted = null;
        files = await convert();
      }
      if (kind === 'png' && !files.png) return say(t('The service made no PNG of this drawing; try again.'));
      saveAs(kind === 'pdf' ? files.pdf : files.png, `${name}.${kind}`);
    } catch (error) {
      say(error.message);
    }
  }

  async function share() {
    const code = editor.get();
    const box = $('share-box');
    const field = $('share-link');
    if (new TextEncoder().encode(code).length > SHARE_LIMIT) {
      box.hidden = true;
      announce.textContent = t('A link holds up to {1} KB of code; download the drawing instead.', SHARE_LIMIT / 1024);
      return;
    }
    field.value = `${location.origin}${location.pathname}#code=${toBase64Url(code)}`;
    box.hidden = false;
    field.select();
    try {
      await navigator.clipboard.writeText(field.value);
      announce.textContent = t('The link is copied.');
    } catch (error) {
      announce.textContent = t('Copy the link below.');
    }
  }

  function enlarge() {
    const dialog = $('large-view');
    if (!latest || !dialog.showModal) return;
    const copy = latest.svg.cloneNode(true);
    copy.querySelectorAll('line').forEach((line) => line.removeAttribute('visibility'));
    copy.removeAttribute('id');
    $('large-sheet').replaceChildren(copy);
    $('large-off-page').hidden = !latest.answer.offPage;
    dialog.showModal();
  }

  // --- Wiring ---------------------------------------------------------------

  let saving = 0;
  editor.onChange(() => {
    converted = null;
    mistakes.typed();
    schedule();
    clearTimeout(saving);
    saving = setTimeout(() => store(SAVED_CODE, editor.get()), 100);
  });
  editor.onCursor(() => mistakes.moved());
  editor.onBlur(() => mistakes.blurred());
  nameField.addEventListener('input', () => store(SAVED_NAME, nameField.value));
  window.addEventListener('pagehide', () => store(SAVED_CODE, editor.get()));

  async function loadExample(name) {
    try {
      const response = await fetch('/examples/' + encodeURIComponent(name) + '.turtle');
      if (!response.ok) throw new Error(String(response.status));
      editor.replace(await response.text());
      const menu = $('example');
      if (menu) menu.value = name;
    } catch (error) {
      say(t('The example could not be loaded.'));
    }
  }

  const menu = $('example');
  if (menu) menu.addEventListener('change', () => menu.value && loadExample(menu.value));
  panel.querySelectorAll('.gallery a[data-example]').forEach((link) =>
    link.addEventListener('click', (event) => {
      event.preventDefault();
      loadExample(link.dataset.example);
      editor.jump(1, 1);
    }));
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    download('pdf');
  });
  $('download-pdf').addEventListener('click', () => download('pdf'));
  $('download-png').addEventListener('click', () => download('png'));
  $('download-svg').addEventListener('click', () => download('svg'));
  $('share').addEventListener('click', share);
  $('enlarge').addEventListener('click', enlarge);
  $('play').addEventListener('click', play);
  $('pause').addEventListener('click', pause);
  $('step').addEventListener('click', step);

  preview();
})();
