// The teacher's page of a class: the token comes in the link's fragment,
// which is taken out of the address bar at once (a beamer shows it) and
// kept in My classes, so that the page opens again without it; it is sent
// only as "Authorization: Bearer". The hand-ins show as a gallery that
// follows as they come, each to open in the playground; the class can be
// closed, opened again and deleted, and its drawings downloaded as one PDF
// for printing or a zip of PDFs.
import { t, tn, words } from './words.mjs';
import { openClasses, tokenOf } from './my_classes.mjs';
import { codeFitsLink, shareLink } from './share_link.mjs';
import { qrModules, qrSvg } from './qr_code.mjs';
import { made, storageOrNull } from './dom.mjs';

const POLL_MS = 3000;

export function clockTime(when) {
  const date = new Date(when);
  return Number.isNaN(date.getTime()) ? '' :
    date.toLocaleTimeString(words.language, { hour: '2-digit', minute: '2-digit' });
}

// The hand-ins in the order of the printed PDF: by name as a reader
// expects, then by the first hand-in.
export function byName(handIns) {
  const collator = new Intl.Collator(words.language, { sensitivity: 'base' });
  return [...handIns].sort((a, b) => collator.compare(a.name, b.name) ||
    (a.name < b.name ? -1 : a.name > b.name ? 1 : 0) || Date.parse(a.first) - Date.parse(b.first));
}

// Where a mistake is and what it is, as the playground says it.
export function mistakeText(mistake) {
  if (!mistake.line) return mistake.message;
  const what = mistake.hint ? t('{1}. {2}', mistake.message, mistake.hint) : mistake.message;
  return t('Line {1}, column {2}: {3}', mistake.line, mistake.column, what);
}

// The compiler's SVG, sized by the page's stylesheet.
function drawingOf(svg) {
  const parsed = new DOMParser().parseFromString(svg, 'image/svg+xml').documentElement;
  if (parsed.nodeName !== 'svg') return null;
  const drawing = document.importNode(parsed, true);
  drawing.removeAttribute('width');
  drawing.removeAttribute('height');
  drawing.setAttribute('role', 'img');
  return drawing;
}

function card(handIn) {
  const item = made('li', { class: 'hand-in-card', 'data-pupil': handIn.pupil });
  const figure = made('figure');
  const name = made('bdi', {}, handIn.name);
  const caption = made('figcaption');
  const heading = made('strong', { class: 'pupil-name' });
  heading.append(name);
  const when = made('span', { class: 'handed-at' }, handIn.count > 1 ?
    tn('{2}, handed in {1} time', '{2}, handed in {1} times', handIn.count, handIn.count, clockTime(handIn.at)) :
    clockTime(handIn.at));
  caption.append(heading, ' ', when);
  const drawing = handIn.svg ? drawingOf(handIn.svg) : null;
  if (drawing) {
    drawing.setAttribute('aria-label', t('Drawing of {1}', handIn.name));
    figure.append(drawing);
  } else {
    item.classList.add('has-mistake');
    figure.append(made('p', { class: 'mistake' }, t('Not drawn: {1}', mistakeText(handIn.mistake || { message: '' }))));
  }
  figure.append(caption);
  item.append(figure);
  if (codeFitsLink(handIn.code)) {
    const open = made('a', { class: 'button secondary', href: shareLink(location.origin + '/', handIn.name, handIn.code),
      target: '_blank', rel: 'noopener' }, t('Open in the playground'));
    item.append(open);
  }
  return item;
}

function start() {
  const section = document.getElementById('teacher');
  if (!section) return;
  const $ = (id) => document.getElementById(id);
  const id = section.dataset.classId;
  const storage = storageOrNull();
  const classes = storage ? openClasses(storage) : null;
  const said = $('class-said');
  const state = $('class-open');
  const gallery = $('hand-ins');
  const count = $('hand-ins-count');

  for (const time of section.querySelectorAll('time[data-day]'))
    time.textContent = new Date(time.dateTime).toLocaleDateString(words.language, { dateStyle: 'long' });

  let token = tokenOf(location.hash);
  if (token) {
    history.replaceState(null, '', location.pathname + location.search);
    const kept = classes?.get(id);
    classes?.keep({ ...(kept || {}), id, token, title: document.title.replace(/ · .*$/, ''), made: kept?.made || Date.now() });
  } else {
    token = classes?.get(id)?.token || null;
  }
  const controls = section.querySelectorAll('.class-state button, .class-downloads button, .class-downloads input');
  if (!token) {
    for (const control of controls) control.disabled = true;
    state.textContent = t('Open the teacher\u2019s link you kept when you made the class to see its hand-ins.');
    return;
  }

  const call = (method, path) => fetch(`/classes/${id}${path}`, {
    method, headers: { Accept: 'application/json', Authorization: `Bearer ${token}` },
  });
  const failed = async (response) => {
    try {
      return (await response.json()).error?.message || t('Something went wrong.');
    } catch (error) {
      return t('Something went wrong.');
    }
  };
  let gone = false;
  const goneNow = (message) => {
    gone = true;
    for (const control of controls) control.disabled = true;
    state.textContent = message;
  };

  // --- Open or closed ------------------------------------------------------
  const showOpen = (open) => {
    state.textContent = open ? t('The class takes hand-ins.') : t('The class is closed: it takes no hand-ins.');
    $('class-close').hidden = !open;
    $('class-reopen').hidden = open;
  };
  async function setOpen(open) {
    const response = await call('POST', open ? '/reopen' : '/close');
    if (!response.ok) return (response.status === 410 ? goneNow : (text) => { said.textContent = text; })(await failed(response));
    showOpen((await response.json()).open);
    $(open ? 'class-close' : 'class-reopen').focus();
  }
  $('class-close').addEventListener('click', () => setOpen(false));
  $('class-reopen').addEventListener('click', () => setOpen(true));

  // --- Delete, after asking ----------------------------------------------
  const asking = made('div', { class: 'delete-ask', hidden: '' });
  asking.append(made('p', {}, t('This deletes the class and every drawing handed in to it, now. Delete it?')));
  const sure = made('button', { type: 'button', class: 'danger', id: 'class-delete-yes' }, t('Delete the class'));
  const keep = made('button', { type: 'button', class: 'secondary', id: 'class-delete-no' }, t('Keep it'));
  asking.append(sure, keep);
  $('class-delete').after(asking);
  $('class-delete').addEventListener('click', () => {
    asking.hidden = false;
    keep.focus();
  });
  keep.addEventListener('click', () => {
    asking.hidden = true;
    $('class-delete').focus();
  });
  sure.addEventListener('click', async () => {
    const response = await call('DELETE', '');
    asking.hidden = true;
    if (!response.ok && response.status !== 410) return (said.textContent = await failed(response));
    classes?.forget(id);
    gallery.replaceChildren();
    count.textContent = '';
    goneNow(t('The class and all its drawings are deleted.'));
  });

  // --- Downloads -----------------------------------------------------------
  async function download(path, name, waiting) {
    said.textContent = waiting;
    const response = await call('GET', path);
    if (!response.ok) return (said.textContent = await failed(response));
    const link = made('a', { href: URL.createObjectURL(await response.blob()), download: name });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    said.textContent = t('Downloaded: {1}', name);
  }
  const title = () => document.title.replace(/ · .*$/, '') || 'class';
  $('class-print').addEventListener('click', () =>
    download(`/print.pdf${$('class-print-code').checked ? '?code=1' : ''}`, `${title()}.pdf`,
      t('The PDF is being made…')));
  $('class-zip').addEventListener('click', () => download('/handins.zip', `${title()}.zip`, t('The zip is being made…')));

  // --- The code for the beamer -------------------------------------------
  const beamer = made('dialog', { class: 'beamer-dialog', 'aria-labelledby': 'beamer-title' });
  const code = section.dataset.joinCode;
  const link = section.dataset.pupilLink;
  beamer.append(made('h3', { id: 'beamer-title' }, t('Join the class')), made('p', { class: 'beamer-code' }, code));
  const modules = window.qrcode ? qrModules(link, window.qrcode) : null;
  if (modules) beamer.append(qrSvg(document, modules, t('QR code of the pupils\u2019 link')));
  beamer.append(made('p', { class: 'beamer-link' }, link));
  const closeBeamer = made('button', { type: 'button', id: 'beamer-close' }, t('Close'));
  closeBeamer.addEventListener('click', () => beamer.close());
  beamer.append(closeBeamer);
  section.append(beamer);
  $('class-beamer').addEventListener('click', () => beamer.showModal());

  // --- The gallery ---------------------------------------------------------
  const handIns = new Map(); // by pupil key
  let since = 0;
  // Each drawing as large as its card allows: its lines' box, with a margin.
  const fit = () => {
    for (const svg of gallery.querySelectorAll('svg')) {
      const lines = svg.querySelector('g');
      const box = lines && lines.getBBox();
      if (!box || (box.width === 0 && box.height === 0)) continue;
      const side = Math.max(box.width, box.height, 40) * 1.1;
      const x = box.x + box.width / 2 - side / 2, y = box.y + box.height / 2 - side / 2;
      svg.setAttribute('viewBox', `${x} ${y} ${side} ${side}`);
      svg.classList.add('fitted');
    }
  };
  const render = () => {
    const sorted = byName(handIns.values());
    gallery.replaceChildren(...sorted.map(card));
    fit();
    count.textContent = sorted.length ? `(${sorted.length})` : '';
    if (!sorted.length) gallery.append(made('li', { class: 'none-yet' }, t('Nobody has handed in yet.')));
  };
  async function poll() {
    if (gone) return;
    try {
      const response = await call('GET', `/handins?since=${since}`);
      if (response.status === 410 || response.status === 404) return goneNow(await failed(response));
      if (!response.ok) {
        said.textContent = await failed(response);
      } else {
        const answer = await response.json();
        let changed = false;
        for (const handIn of answer.handIns) {
          const before = handIns.get(handIn.pupil);
          if (before && before.at === handIn.at) continue;
          handIns.set(handIn.pupil, handIn);
          changed = true;
        }
        since = answer.next;
        if (changed || !gallery.children.length) render();
      }
    } catch (error) {
      said.textContent = t('The service could not be reached; the page tries again.');
    }
    setTimeout(poll, document.hidden ? POLL_MS * 5 : POLL_MS);
  }

  (async () => {
    const response = await call('GET', '');
    if (!response.ok) {
      const message = await failed(response);
      if (response.status === 410) classes?.forget(id);
      return goneNow(message);
    }
    const klass = await response.json();
    showOpen(klass.open);
    classes?.keep({ ...(classes.get(id) || {}), id, token, title: klass.title, expires: klass.expires,
      made: Date.parse(klass.made) || Date.now() });
    poll();
  })();
}

start();
