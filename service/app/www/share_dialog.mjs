// Share: the button copies a link to the drawing and says so beside it;
// a dialog shows the link and a QR code of it, large enough for a beamer
// on request. The QR code needs the system's generator (window.qrcode);
// without it the link still works.
import { t } from './words.mjs';
import { MOST_SHARED_BYTES, codeFitsLink, linkFitsQr, shareLink } from './share_link.mjs';
import { qrModules, qrSvg } from './qr_code.mjs';
import { made } from './dom.mjs';

// `button` opens it; `drawing()` gives { name, code } to share; `base` is
// the address links lead to (the page's, without a fragment).
export function createShareDialog({ button, drawing, base, generator = () => window.qrcode }) {
  const said = made('span', { class: 'share-said', role: 'status' });
  button.after(said);
  const dialog = made('dialog', { id: 'share-dialog', class: 'share-dialog', 'aria-labelledby': 'share-title' });
  const title = made('h3', { id: 'share-title' }, t('Share this drawing'));
  const label = made('label', { for: 'share-link' }, t('Link to this drawing'));
  const field = made('input', { type: 'text', id: 'share-link', readonly: '', spellcheck: 'false' });
  const copy = made('button', { type: 'button', class: 'secondary', id: 'share-copy' }, t('Copy the link'));
  const copied = made('span', { class: 'share-said', role: 'status' });
  const code = made('div', { class: 'qr', id: 'share-qr' });
  const note = made('p', { class: 'qr-note', id: 'share-qr-note' });
  const large = made('button', { type: 'button', class: 'secondary', id: 'share-large', 'aria-pressed': 'false' },
    t('Show large'));
  const close = made('button', { type: 'button', id: 'share-close' }, t('Close'));
  const row = made('p', { class: 'share-row' });
  row.append(copy, copied);
  const actions = made('p', { class: 'share-row' });
  actions.append(large, close);
  dialog.append(title, label, field, row, code, note, actions);
  button.closest('section, main, body').append(dialog);

  let clear = 0;
  const say = (where, text) => {
    where.textContent = text;
    clearTimeout(clear);
    clear = setTimeout(() => { said.textContent = ''; copied.textContent = ''; }, 6000);
  };

  async function copyLink(where) {
    try {
      await navigator.clipboard.writeText(field.value);
      say(where, t('Link copied'));
    } catch (error) {
      field.select();
      say(where, t('Copy the link from the box'));
    }
  }

  function showCode(link) {
    code.replaceChildren();
    note.textContent = '';
    large.hidden = true;
    if (!linkFitsQr(link)) {
      note.textContent = t('This link is too long for a QR code. Send the link itself, or make the code shorter.');
      return;
    }
    const modules = qrModules(link, generator());
    if (!modules) return;
    code.append(qrSvg(document, modules, t('QR code of the link')));
    note.textContent = t('Scan the code with a phone or tablet to open the drawing.');
    large.hidden = false;
  }

  async function open() {
    const { name, code: source } = drawing();
    if (!codeFitsLink(source)) {
      say(said, t('A link holds up to {1} KB of code: download the drawing instead.', MOST_SHARED_BYTES / 1024));
      return;
    }
    field.value = shareLink(base(), name, source);
    showCode(field.value);
    setLarge(false);
    if (!dialog.open) dialog.showModal();
    field.focus();
    field.select();
    await copyLink(said);
    copied.textContent = said.textContent;
  }

  function setLarge(on) {
    dialog.classList.toggle('large', on);
    large.setAttribute('aria-pressed', String(on));
    large.textContent = on ? t('Show small') : t('Show large');
  }

  button.addEventListener('click', open);
  copy.addEventListener('click', () => copyLink(copied));
  large.addEventListener('click', () => setLarge(!dialog.classList.contains('large')));
  close.addEventListener('click', () => dialog.close());
  dialog.addEventListener('close', () => button.focus());
  return { open, dialog, field };
}
