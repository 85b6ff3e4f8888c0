// A pupil in a class: the page that the class's link or code opens shows
// the task above the playground, and the class's drawing is an entry of
// My drawings of its own, begun with the starting code and opened again
// whenever the link is. Hand in sends the drawing in the editor with the
// pupil's name, asked once, and a pupil key that the page makes on the
// first hand-in and keeps with the drawing; the page says when it came.
import { t, tn, words } from './words.mjs';
import { made } from './dom.mjs';

export const MOST_NAME = 40; // characters, as the service takes them

// What the page's class section says of its class.
export function classOf(section) {
  return {
    id: section.dataset.classId,
    title: section.dataset.classTitle || '',
    startCode: section.dataset.startCode || '',
    handIns: section.dataset.handIns,
  };
}

// The drawing of the class in My drawings, made with the starting code
// the first time; null when the browser keeps none.
export function classDrawing(drawings, klass) {
  const kept = drawings.list().find((drawing) => drawing.hand?.classId === klass.id);
  return kept || drawings.add({ name: klass.title, code: klass.startCode, hand: { classId: klass.id } });
}

// A new pupil key: 128 random bits as 32 hex digits.
export function newPupilKey(random = (bytes) => crypto.getRandomValues(bytes)) {
  return Array.from(random(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');
}

// Who hands in from this browser: the pupil key and name kept with the
// drawing, or else with another drawing of the class; none yet: {}.
export function pupilOf(drawings, classId, drawing) {
  const own = drawing?.hand?.classId === classId && drawing.hand.pupil ? drawing.hand : null;
  const other = drawings.list().find((d) => d.hand?.classId === classId && d.hand.pupil)?.hand;
  const found = own || other;
  return found ? { pupil: found.pupil, name: found.name || '' } : {};
}

// A name as the service takes it: trimmed, 1 to MOST_NAME characters.
export function nameFits(name) {
  const length = [...name.trim()].length;
  return length >= 1 && length <= MOST_NAME;
}

// "Handed in at 10:42." for a receipt, the count said from the second on.
export function receiptText(receipt) {
  const time = new Date(receipt.at).toLocaleTimeString(words.language, { hour: '2-digit', minute: '2-digit' });
  if (receipt.count <= 1) return t('Handed in at {1}.', time);
  return tn('Handed in at {2}: {1} time so far.', 'Handed in at {2}: {1} times so far.', receipt.count,
    receipt.count, time);
}

// The dialog that asks the name once; resolves to it, or null.
function askName(section, before) {
  const dialog = made('dialog', { class: 'hand-in-dialog', 'aria-labelledby': 'hand-in-name-title' });
  const form = made('form', { method: 'dialog' });
  const title = made('h3', { id: 'hand-in-name-title' }, t('Who hands in?'));
  const label = made('label', { for: 'hand-in-name' }, t('Your first name or a nickname'));
  const field = made('input', {
    type: 'text', id: 'hand-in-name', maxlength: String(MOST_NAME), autocomplete: 'given-name', required: '',
  });
  field.value = before;
  const note = made('p', { class: 'note' }, t('Your teacher sees this name beside your drawing.'));
  const send = made('button', { type: 'submit', value: 'send' }, t('Hand in'));
  const cancel = made('button', { type: 'submit', value: 'cancel', class: 'secondary', formnovalidate: '' },
    t('Cancel'));
  const row = made('p', { class: 'hand-in-row' });
  row.append(send, cancel);
  form.append(title, label, field, note, row);
  dialog.append(form);
  section.append(dialog);
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => {
      const name = field.value.trim();
      dialog.remove();
      resolve(dialog.returnValue === 'send' && nameFits(name) ? name : null);
    });
    dialog.showModal();
    field.focus();
  });
}

// Wires the section's Hand in to the playground (playground_page.mjs's).
export function startHandIn({ section, page, announce, fetcher = fetch }) {
  const klass = classOf(section);
  const button = section.querySelector('#hand-in');
  const rename = section.querySelector('#hand-in-rename');
  const as = section.querySelector('#hand-in-as');
  const said = section.querySelector('#hand-in-said');
  let sending = false;
  let unkept = null; // the pupil, in a browser that keeps no drawings

  const who = () => {
    const drawing = page.drawing();
    const kept = page.drawings ? pupilOf(page.drawings, klass.id, drawing) : {};
    return { drawing, ...(kept.pupil ? kept : unkept || {}) };
  };
  const showName = (name) => {
    as.textContent = name ? t('as {1}', name) : '';
    rename.hidden = !name;
  };
  showName(who().name);

  const tell = (text) => {
    said.textContent = text;
    announce(text);
  };

  async function handIn(name) {
    const { drawing, pupil } = who();
    const hand = {
      ...(drawing?.hand?.classId === klass.id ? drawing.hand : {}),
      classId: klass.id, pupil: pupil || newPupilKey(), name,
    };
    // Kept before it is sent, so that the next hand-in is the same pupil.
    if (!page.keepInDrawing({ hand })) unkept = { pupil: hand.pupil, name };
    showName(name);
    const body = new URLSearchParams({ pupil: hand.pupil, name, code: page.code() });
    sending = true;
    button.disabled = true;
    tell(t('Handing in…'));
    try {
      const response = await fetcher(klass.handIns, {
        method: 'POST', body, headers: { Accept: 'application/json' },
      });
      const answer = await response.json();
      if (!response.ok) return tell(answer.error?.message || t('Not handed in.'));
      page.keepInDrawing({ hand: { ...hand, at: answer.at, count: answer.count } });
      tell(receiptText(answer));
    } catch (error) {
      tell(t('The service could not be reached: hand in again in a moment.'));
    } finally {
      sending = false;
      button.disabled = false;
    }
  }

  button.addEventListener('click', async () => {
    if (sending) return;
    let { name } = who();
    if (!name) name = await askName(section, '');
    if (name) await handIn(name);
  });
  rename.addEventListener('click', async () => {
    const name = await askName(section, who().name);
    if (!name) return;
    const { pupil } = who();
    if (!page.keepInDrawing({ hand: { ...(page.drawing()?.hand || {}), classId: klass.id, pupil, name } }))
      unkept = { pupil, name };
    showName(name);
  });
  const last = page.drawing()?.hand;
  if (last?.classId === klass.id && last.at) said.textContent = receiptText(last);
  return { handIn };
}
