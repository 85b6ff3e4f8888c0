// On a narrow screen, once the drawing has left the view (the phone's
// keyboard is open and the editor fills what is left), a small live copy
// of it and the current message float at the screen's edge. It can be
// made smaller and moved to the other end of the screen; it takes no
// room in the page, so nothing moves when it comes or goes.
import { t } from './words.mjs';

const SVG = 'http://www.w3.org/2000/svg';

// `sheet` holds the view (an svg.view around svg#drawing and the turtle);
// fitted() gives the viewBox that fits the drawing into a square.
export function createMiniView({ sheet, fitted, container = document.body, narrow = '(max-width: 37.49rem)' }) {
  const box = document.createElement('aside');
  box.className = 'mini-view';
  box.id = 'mini-view';
  box.setAttribute('aria-label', t('The drawing, small'));
  box.hidden = true;
  const picture = document.createElementNS(SVG, 'svg');
  picture.setAttribute('class', 'mini-sheet');
  picture.setAttribute('aria-hidden', 'true');
  picture.setAttribute('preserveAspectRatio', 'xMidYMid meet');
  for (const target of ['#drawing', '#turtle-mark']) {
    const use = document.createElementNS(SVG, 'use');
    use.setAttribute('href', target);
    picture.append(use);
  }
  const message = document.createElement('p');
  message.className = 'mini-message';
  // Small buttons with signs, named for screen readers.
  const small = document.createElement('button');
  small.type = 'button';
  small.className = 'secondary mini-small';
  small.setAttribute('aria-expanded', 'true');
  small.setAttribute('aria-label', t('Hide the small drawing'));
  small.textContent = '–';
  const move = document.createElement('button');
  move.type = 'button';
  move.className = 'secondary mini-move';
  move.setAttribute('aria-label', t('Move the small drawing to the other end of the screen'));
  move.textContent = '⇅';
  const row = document.createElement('div');
  row.className = 'mini-buttons';
  row.append(small, move);
  box.append(row, picture, message);
  container.append(box);

  const media = window.matchMedia(narrow);
  let sheetInView = true;
  const update = () => {
    const view = sheet.querySelector('svg.view');
    const fit = fitted();
    if (fit) picture.setAttribute('viewBox', fit.join(' '));
    box.hidden = !media.matches || sheetInView || !view;
  };
  new IntersectionObserver((entries) => {
    sheetInView = entries[entries.length - 1].intersectionRatio >= 0.4;
    update();
  }, { threshold: [0, 0.4, 1] }).observe(sheet);
  media.addEventListener('change', update);
  new MutationObserver(update).observe(sheet, { childList: true, subtree: false });

  small.addEventListener('click', () => {
    const folded = box.classList.toggle('folded');
    small.setAttribute('aria-expanded', String(!folded));
    small.setAttribute('aria-label', folded ? t('Show the small drawing') : t('Hide the small drawing'));
    small.textContent = folded ? '+' : '–';
  });
  move.addEventListener('click', () => box.classList.toggle('at-bottom'));

  return {
    // The message under the small drawing: the mistake, or how it stands.
    say(text) {
      message.textContent = text;
    },
    update,
    get shown() { return !box.hidden; },
  };
}
