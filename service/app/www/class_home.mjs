// The home page's part for a class: a pupil types the join code; a
// teacher makes a class (its starting code the editor's, when asked) and
// gets its links once, the teacher's to keep, which My classes keeps in
// this browser too.
import { t } from './words.mjs';
import { openClasses, teacherLink, typedCode } from './my_classes.mjs';
import { made, storageOrNull } from './dom.mjs';

// The editor's code: CodeMirror's when it runs, else the text area's.
function editorCode() {
  const cm = document.querySelector('#turtle .CodeMirror')?.CodeMirror;
  return cm ? cm.getValue() : document.getElementById('source')?.value || '';
}

// The dialog that shows a class's links once it is made.
function madeDialog(panel) {
  const dialog = made('dialog', { class: 'class-made-dialog', 'aria-labelledby': 'class-made-title' });
  const title = made('h3', { id: 'class-made-title' });
  const keep = made('p', { class: 'keep-link' },
    t('Keep this link: it is the only way back to the class and its drawings.'));
  const label = made('label', { for: 'class-teacher-link' }, t('Your teacher\u2019s link'));
  const field = made('input', { type: 'text', id: 'class-teacher-link', readonly: '', spellcheck: 'false' });
  const copy = made('button', { type: 'button', id: 'class-copy-link', class: 'secondary' }, t('Copy the link'));
  const copied = made('span', { class: 'share-said', role: 'status' });
  const pupils = made('p', { class: 'pupils-link' });
  const open = made('a', { class: 'button', id: 'class-open-page' }, t('Open the teacher\u2019s page'));
  const close = made('button', { type: 'button', class: 'secondary', id: 'class-made-close' }, t('Close'));
  const row = made('p', { class: 'share-row' });
  row.append(copy, copied);
  const actions = made('p', { class: 'share-row' });
  actions.append(open, close);
  dialog.append(title, keep, label, field, row, pupils, actions);
  panel.append(dialog);
  copy.addEventListener('click', async () => {
    try {
      await navigator.clipboard.writeText(field.value);
      copied.textContent = t('Link copied');
    } catch (error) {
      field.select();
      copied.textContent = t('Copy the link from the box');
    }
  });
  close.addEventListener('click', () => dialog.close());
  return (klass) => {
    title.textContent = klass.title;
    field.value = klass.teacherLink;
    open.href = klass.teacherLink;
    copied.textContent = '';
    pupils.replaceChildren(t('Pupils open {1} or type the code {2} on this page.', klass.pupilLink, klass.joinCode));
    dialog.showModal();
    field.focus();
    field.select();
  };
}

function start() {
  const panel = document.getElementById('classes');
  if (!panel) return;
  const storage = storageOrNull();
  const classes = storage ? openClasses(storage) : null;

  const join = panel.querySelector('form.join-class');
  join.addEventListener('submit', (event) => {
    event.preventDefault();
    const code = typedCode(join.querySelector('#join-code').value);
    if (code) location.assign('/join/' + encodeURIComponent(code));
  });

  const mine = panel.querySelector('.my-classes');
  const list = panel.querySelector('.my-classes-list');
  const showMine = () => {
    const kept = classes ? classes.list() : [];
    mine.hidden = kept.length === 0;
    list.replaceChildren(...kept.map((entry) => {
      const item = made('li');
      const link = made('a', { href: teacherLink(location.origin, entry) }, entry.title || entry.id);
      const forget = made('button', { type: 'button', class: 'link' }, t('Forget'));
      forget.setAttribute('aria-label', t('Forget {1} in this browser', entry.title || entry.id));
      forget.addEventListener('click', () => {
        classes.forget(entry.id);
        showMine();
      });
      item.append(link, ' ', forget);
      return item;
    }));
  };
  showMine();

  const form = panel.querySelector('form.new-class-form');
  const said = form.querySelector('.class-said');
  const showMade = madeDialog(panel);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const body = new URLSearchParams({
      title: form.querySelector('#class-title').value,
      task: form.querySelector('#class-task').value,
      code: form.querySelector('#class-start-code').checked ? editorCode() : '',
    });
    said.textContent = t('Making the class…');
    try {
      const response = await fetch('/classes', { method: 'POST', body, headers: { Accept: 'application/json' } });
      const answer = await response.json();
      if (!response.ok) return (said.textContent = answer.error?.message || t('Something went wrong.'));
      said.textContent = '';
      classes?.keep({ id: answer.id, token: answer.teacherToken, title: answer.title, made: Date.now(),
        expires: answer.expires });
      showMine();
      form.reset();
      showMade(answer);
    } catch (error) {
      said.textContent = t('The service could not be reached; try again in a moment.');
    }
  });
}

start();
