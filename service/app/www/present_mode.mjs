// Present: the code and the drawing side by side over the whole screen,
// in large type, for a beamer; nothing else of the page. Esc or the
// button ends it. The browser's full screen is asked for, and not needed.
import { t } from './words.mjs';

// `button` starts and ends it; changed(on) is called after each change
// (the editor measures its lines again).
export function createPresentMode({ button, changed = () => {} }) {
  const root = document.documentElement;
  const set = (on) => {
    if (root.classList.contains('presenting') === on) return;
    root.classList.toggle('presenting', on);
    button.setAttribute('aria-pressed', String(on));
    button.textContent = on ? t('End presenting') : t('Present');
    if (on && root.requestFullscreen && !document.fullscreenElement)
      root.requestFullscreen({ navigationUI: 'hide' }).catch(() => {});
    if (!on && document.fullscreenElement) document.exitFullscreen().catch(() => {});
    changed(on);
    button.focus();
  };
  button.setAttribute('aria-pressed', 'false');
  button.addEventListener('click', () => set(!root.classList.contains('presenting')));
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && root.classList.contains('presenting') && !document.querySelector('dialog[open]'))
      set(false);
  });
  // Leaving the full screen with the browser's own key ends it too.
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && root.classList.contains('presenting')) set(false);
  });
  return { set, get on() { return root.classList.contains('presenting'); } };
}
