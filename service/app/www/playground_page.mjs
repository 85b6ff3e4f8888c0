// The playground's parts around the editor and the preview, put together:
// the drawing's view with the turtle and its controls, the view's modes
// (whole page, fit, Present), the small drawing on a phone, My drawings
// (the code kept as it changes, links and examples opened as new
// drawings), Share, the downloads and printing. playground.js owns the
// editor and the preview, and hands each drawing to show().
import { t, tn } from './words.mjs';
import { createTurtleView } from './turtle_view.mjs';
import { createTurtleControls } from './turtle_controls.mjs';
import { createMiniView } from './mini_view.mjs';
import { createPresentMode } from './present_mode.mjs';
import { createShareDialog } from './share_dialog.mjs';
import { createDrawingsDialog } from './drawings_dialog.mjs';
import { drawingToOpen, openDrawings } from './drawings.mjs';
import { pictureOf } from './picture.mjs';
import { readShareLink } from './share_link.mjs';
import { PNG_RESOLUTIONS, createDownloads, pngPixels } from './downloads.mjs';
import { storageOrNull } from './dom.mjs';

const CURRENT = 'turtle2pdf.current'; // in this tab's session: the drawing it works on
const SAVE_AFTER_MS = 300;
const PICTURE_AFTER_MS = 1500;

function sessionValue(key, value) {
  try {
    if (value === undefined) return sessionStorage.getItem(key);
    if (value === null) sessionStorage.removeItem(key);
    else sessionStorage.setItem(key, value);
  } catch (error) {
    // a tab that keeps nothing opens the newest drawing next time
  }
  return null;
}

// `editor` is playground.js's editor; `say(text)` writes the line under
// the drawing, `announce(text)` tells screen readers too. `opening`, when
// given, is asked first for the drawing the page opens with: it gets the
// store of My drawings and gives one of them, or null (a class's page
// opens the class's drawing).
export function startPlayground({ panel, editor, nameField, say, announce, opening = null }) {
  const $ = (id) => panel.querySelector('#' + id);
  const sheet = $('sheet');
  const exampleMenu = $('example');
  let exampleCode = null; // { name, code } of the example the editor shows, unchanged
  let lastStatus = '';

  const view = createTurtleView({
    sheet, bar: $('scale-bar'),
    label: (lines) => tn('The drawing: {1} line', 'The drawing: {1} lines', lines, lines),
  });
  const mini = createMiniView({ sheet, fitted: () => view.fittedBox(1), container: panel });
  const tellStatus = (text) => {
    say(text);
    mini.say(text);
  };
  const controls = createTurtleControls({
    view,
    buttons: { play: $('play'), pause: $('pause'), step: $('step'), fromCursor: $('play-from-cursor') },
    speed: $('speed'),
    editor,
    say: tellStatus,
    rested: () => tellStatus(lastStatus),
  });

  // --- The view's modes ---------------------------------------------------
  const modeButtons = { fit: $('view-fit'), page: $('view-page') };
  const setMode = (mode) => {
    view.setMode(mode);
    for (const [name, button] of Object.entries(modeButtons)) button?.setAttribute('aria-pressed', String(name === mode));
    mini.update();
  };
  modeButtons.fit?.addEventListener('click', () => setMode('fit'));
  modeButtons.page?.addEventListener('click', () => setMode('page'));
  setMode('page');
  if ($('present')) {
    createPresentMode({
      button: $('present'),
      changed: () => {
        editor.refresh?.();
        view.measure();
      },
    });
  }

  // --- My drawings ----------------------------------------------------------
  const storage = storageOrNull();
  const drawings = storage ? openDrawings(storage) : null;
  let current = null; // the id of the drawing the editor shows, once it is kept
  let saveTimer = 0, pictureTimer = 0;
  let warnedFull = false;

  const choose = (id) => {
    current = id;
    sessionValue(CURRENT, id);
  };
  const codeAndName = () => ({ name: nameField.value, code: editor.get() });
  const full = () => {
    if (warnedFull) return;
    warnedFull = true;
    announce(t('This browser keeps no more drawings: delete some in My drawings, or download this one.'));
  };
  // The editor's code and name into the drawing it shows; the first change
  // of an example or an empty page makes it a drawing of its own.
  const keep = () => {
    clearTimeout(saveTimer);
    if (!drawings) return;
    const { name, code } = codeAndName();
    const kept = current && drawings.get(current);
    if (kept) {
      if ((kept.name !== name || kept.code !== code) && !drawings.save(current, { name, code })) full();
      return;
    }
    if (exampleCode && exampleCode.code === code && exampleCode.name === name) return;
    const made = drawings.add({ name, code });
    if (made) choose(made.id);
    else full();
  };
  const keepPicture = () => {
    clearTimeout(pictureTimer);
    pictureTimer = 0;
    if (!drawings || !current) return;
    drawings.save(current, { picture: JSON.stringify(pictureOf(view.lines)) });
  };
  // Before the editor shows another drawing: this one's code, and its
  // picture if one is still waiting (it would go to the next drawing).
  const keepBoth = () => {
    keep();
    if (pictureTimer) keepPicture();
  };
  // Shows a drawing in the editor, as a new document: Ctrl+Z does not
  // bring the other drawing's code into it.
  const show = (record) => {
    keepBoth();
    editor.set(record.code);
    nameField.value = record.name;
    choose(record.id);
    exampleCode = null;
    if (exampleMenu) exampleMenu.value = '';
  };
  const startNew = () => {
    keepBoth();
    const made = drawings && drawings.add({ code: '' });
    editor.set('');
    nameField.value = made ? made.name : '';
    choose(made ? made.id : null);
    exampleCode = null;
    if (exampleMenu) exampleMenu.value = '';
    editor.focus();
  };

  // What the page opens with.
  const openIncoming = (shared) => {
    keepBoth();
    const opened = drawings ? drawingToOpen(drawings, { shared }) : { drawing: null };
    if (opened.drawing) show(opened.drawing);
    else {
      editor.set(shared.code);
      nameField.value = shared.name;
      choose(null);
    }
  };
  // The page came with an example's code (or the code sent without the
  // script): it is nobody's drawing until it is changed.
  exampleCode = { name: nameField.value, code: editor.get() };
  const shared = readShareLink(location.hash);
  const askedExample = new URLSearchParams(location.search).get('example');
  const assigned = drawings && opening ? opening(drawings) : null;
  if (assigned) {
    show(assigned);
  } else if (shared) {
    history.replaceState(null, '', location.pathname + location.search);
    openIncoming(shared);
  } else if (drawings && !askedExample) {
    const opened = drawingToOpen(drawings, { current: sessionValue(CURRENT) });
    if (opened.drawing) show(opened.drawing);
  }
  // A link opened in the same tab changes only the fragment.
  window.addEventListener('hashchange', () => {
    const link = readShareLink(location.hash);
    if (!link) return;
    history.replaceState(null, '', location.pathname + location.search);
    openIncoming(link);
  });

  if ($('my-drawings') && drawings) {
    createDrawingsDialog({
      button: $('my-drawings'), drawings, current: () => current, open: show, startNew,
      forgotten: () => {
        choose(null);
        editor.set('');
        nameField.value = '';
        exampleCode = { name: '', code: '' };
      },
    });
  } else if ($('my-drawings')) {
    $('my-drawings').hidden = true;
  }
  $('new-drawing')?.addEventListener('click', startNew);

  // An example goes into the editor as it is (Ctrl+Z brings the code back);
  // it becomes a drawing of its own once it is changed.
  async function loadExample(name) {
    try {
      const response = await fetch('/examples/' + encodeURIComponent(name) + '.turtle');
      if (!response.ok) throw new Error(String(response.status));
      const code = await response.text();
      keepBoth();
      choose(null);
      editor.replace(code);
      nameField.value = name;
      exampleCode = { name, code };
      if (exampleMenu) exampleMenu.value = name;
    } catch (error) {
      tellStatus(t('The example could not be loaded.'));
    }
  }
  exampleMenu?.addEventListener('change', () => exampleMenu.value && loadExample(exampleMenu.value));
  panel.querySelectorAll('.gallery a[data-example]').forEach((link) =>
    link.addEventListener('click', (event) => {
      event.preventDefault();
      loadExample(link.dataset.example).then(() => editor.jump(1, 1));
    }));

  // --- Sharing and downloads ----------------------------------------------
  createShareDialog({ button: $('share'), drawing: codeAndName, base: () => location.origin + location.pathname });
  const downloads = createDownloads({ drawing: codeAndName, say: tellStatus });
  $('download-pdf')?.addEventListener('click', () => downloads.pdf());
  $('download-svg')?.addEventListener('click', () => downloads.svg());
  const dpiMenu = $('png-dpi');
  $('download-png')?.addEventListener('click', () => downloads.png(Number(dpiMenu?.value) || 150));
  const nameResolutions = (page) => {
    if (!dpiMenu) return;
    for (const option of dpiMenu.options) {
      const dpi = Number(option.value);
      if (!PNG_RESOLUTIONS.includes(dpi)) continue;
      const { width, height } = pngPixels(page, dpi);
      // TRANSLATORS: a resolution of the PNG download and the picture's size in pixels.
      option.textContent = t('{1} dpi, {2} × {3} px', dpi, width, height);
    }
  };
  $('print')?.addEventListener('click', () => window.print());

  // Printed: the whole drawing on its page, true to size, with its name.
  let printed = null;
  window.addEventListener('beforeprint', () => {
    const copy = view.printCopy();
    if (!copy) return;
    printed = document.createElement('div');
    printed.className = 'print-page';
    if (view.page && view.page.width === 612) printed.classList.add('letter');
    const title = document.createElement('p');
    title.className = 'print-name';
    title.textContent = nameField.value.trim();
    printed.append(title, copy);
    document.body.append(printed);
  });
  window.addEventListener('afterprint', () => {
    printed?.remove();
    printed = null;
  });

  // Everything typed is kept: soon after each change, and when the page goes.
  const changed = () => {
    downloads.changed();
    if (exampleCode && exampleMenu && exampleCode.code !== editor.get()) exampleMenu.value = '';
    clearTimeout(saveTimer);
    saveTimer = setTimeout(keep, SAVE_AFTER_MS);
  };
  nameField.addEventListener('input', changed);
  window.addEventListener('pagehide', () => {
    keep();
    keepPicture();
  });

  return {
    // A new drawing from the preview: false when it is none.
    show(answer, status) {
      if (!view.show(answer.svg)) return false;
      lastStatus = status;
      controls.reset();
      tellStatus(status);
      nameResolutions(view.page);
      mini.update();
      clearTimeout(pictureTimer);
      pictureTimer = setTimeout(keepPicture, PICTURE_AFTER_MS);
      return true;
    },
    // The code changed in the editor.
    changed,
    // The line under the drawing, and in the small drawing.
    say: tellStatus,
    // The mistake shown, for the small drawing to say (null: none now).
    mistake(text) {
      mini.say(text === null ? lastStatus : text);
    },
    view,
    controls,
    // The drawing the editor shows, as it is kept now (null: none yet), and
    // a change of its fields beside its code and name.
    drawing() {
      keep();
      return drawings && current ? drawings.get(current) : null;
    },
    keepInDrawing(fields) {
      return Boolean(drawings && current && drawings.save(current, fields));
    },
    // My drawings, or null in a browser that keeps nothing.
    drawings,
    code: () => editor.get(),
  };
}
