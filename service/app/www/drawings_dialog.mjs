// The list of My drawings in a dialog: each drawing with its picture, its
// name and when it last changed, to open or delete (a deleted one can be
// brought back until the dialog closes), a new one, and Forget my
// drawings for a shared computer, which asks first.
import { t, words } from './words.mjs';
import { pictureSvg } from './picture.mjs';
import { made } from './dom.mjs';

function pictureOfRecord(drawings, id) {
  try {
    return pictureSvg(document, JSON.parse(drawings.picture(id) || '[]'));
  } catch (error) {
    return pictureSvg(document, []);
  }
}

function changedText(when) {
  const date = new Date(when);
  if (Number.isNaN(date.getTime())) return '';
  const today = new Date().toDateString() === date.toDateString();
  return today ? date.toLocaleTimeString(words.language, { hour: '2-digit', minute: '2-digit' })
    : date.toLocaleDateString(words.language, { day: 'numeric', month: 'short' });
}

// `drawings` is the store (drawings.mjs); `current()` the open drawing's
// id; open(record) shows a drawing, startNew() an empty one, and
// forgotten() is called once everything is forgotten.
export function createDrawingsDialog({ button, drawings, current, open, startNew, forgotten }) {
  const dialog = made('dialog', { id: 'drawings-dialog', class: 'drawings-dialog', 'aria-labelledby': 'drawings-title' });
  const title = made('h3', { id: 'drawings-title' }, t('My drawings'));
  const note = made('p', { class: 'note' }, t('Your drawings are kept in this browser on this computer.'));
  const fresh = made('button', { type: 'button', id: 'drawings-new' }, t('New drawing'));
  const list = made('ul', { class: 'drawings-list', 'aria-labelledby': 'drawings-title' });
  const said = made('p', { class: 'drawings-said', role: 'status' });
  const forget = made('button', { type: 'button', class: 'secondary', id: 'drawings-forget' }, t('Forget my drawings'));
  const asking = made('div', { class: 'forget-ask', hidden: '' });
  const question = made('p', { id: 'forget-question' },
    t('This deletes every drawing kept in this browser, for the next person at this computer. Delete them all?'));
  const sure = made('button', { type: 'button', class: 'danger', id: 'forget-yes' }, t('Delete them all'));
  const keep = made('button', { type: 'button', class: 'secondary', id: 'forget-no' }, t('Keep them'));
  asking.append(question, sure, keep);
  const close = made('button', { type: 'button', id: 'drawings-close' }, t('Close'));
  const bottom = made('p', { class: 'drawings-actions' });
  bottom.append(forget, close);
  dialog.append(title, note, fresh, list, said, asking, bottom);
  button.closest('section, main, body').append(dialog);

  function row(record) {
    const item = made('li', { 'data-id': record.id });
    const name = record.name.trim() || t('(no name)');
    const openIt = made('button', { type: 'button', class: 'drawing-open' });
    openIt.append(pictureOfRecord(drawings, record.id), made('span', { class: 'drawing-name' }, name),
      made('span', { class: 'drawing-changed' }, changedText(record.changed)));
    if (record.id === current()) {
      openIt.setAttribute('aria-current', 'true');
      openIt.append(made('span', { class: 'drawing-now' }, t('open now')));
    }
    const remove = made('button', { type: 'button', class: 'secondary drawing-delete' }, t('Delete'));
    remove.setAttribute('aria-label', t('Delete {1}', name));
    openIt.addEventListener('click', () => {
      dialog.close();
      open(drawings.get(record.id) || record);
    });
    remove.addEventListener('click', () => removeRow(item, record, name));
    item.append(openIt, remove);
    return item;
  }

  function removeRow(item, record, name) {
    const removed = drawings.remove(record.id);
    if (!removed) return fill();
    const wasOpen = record.id === current();
    const undo = made('button', { type: 'button', class: 'secondary drawing-undo' }, t('Undo'));
    const gone = made('li', { class: 'deleted' });
    gone.append(made('span', {}, t('“{1}” is deleted.', name)), undo);
    item.replaceWith(gone);
    undo.focus();
    if (wasOpen) {
      const next = drawings.list()[0];
      if (next) open(next);
      else startNew();
    }
    undo.addEventListener('click', () => {
      if (!drawings.restore(removed)) {
        said.textContent = t('The drawing could not be brought back: this browser keeps no more.');
        return;
      }
      gone.replaceWith(row(drawings.get(removed.id) || removed));
      said.textContent = t('“{1}” is back.', name);
      list.querySelector(`li[data-id="${CSS.escape(removed.id)}"] .drawing-open`)?.focus();
    });
  }

  function fill() {
    const all = drawings.list();
    list.replaceChildren(...all.map(row));
    said.textContent = all.length ? '' : t('No drawings are kept here yet.');
    forget.disabled = all.length === 0;
    asking.hidden = true;
  }

  button.addEventListener('click', () => {
    fill();
    dialog.showModal();
    (list.querySelector('[aria-current]') || fresh).focus();
  });
  fresh.addEventListener('click', () => {
    dialog.close();
    startNew();
  });
  forget.addEventListener('click', () => {
    asking.hidden = false;
    keep.focus();
  });
  keep.addEventListener('click', () => {
    asking.hidden = true;
    forget.focus();
  });
  sure.addEventListener('click', () => {
    drawings.forget();
    fill();
    said.textContent = t('Every drawing of this browser is forgotten.');
    forgotten();
    close.focus();
  });
  close.addEventListener('click', () => dialog.close());
  dialog.addEventListener('close', () => button.focus());
  return { dialog, refresh: fill };
}
