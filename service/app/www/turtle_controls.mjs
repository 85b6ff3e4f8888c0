// Watching the turtle: Play (from the start, or on from a pause), Play
// from the cursor's statement, Pause, Step (one statement, a turn too) and
// the speed, with the statement that runs marked in the editor and named
// below the drawing.
import { t, tn } from './words.mjs';
import { createPlayer, firstStepOf, statementAt } from './turtle_player.mjs';

// Lines a second at each place of the speed slider; the third is the
// default, slow enough to follow.
export const SPEEDS = [0.5, 1, 2, 4, 8, 16, 50, 200, 1000];
export const DEFAULT_SPEED = 3;

const frames = {
  now: () => performance.now(),
  frame: (callback) => requestAnimationFrame(callback),
  cancel: (handle) => cancelAnimationFrame(handle),
};

// `view` is the turtle view; `editor` marks a statement
// (highlight(line, column), unhighlight()) and tells where its cursor is
// (cursor(): { line, column } counted as the compiler counts); `say(text)`
// writes the line under the drawing, `rested()` is called once the whole
// drawing shows again.
export function createTurtleControls({ view, buttons, speed, editor, say, rested = () => {} }) {
  let player = null;
  let marked = -2;
  if (speed.max !== String(SPEEDS.length)) {
    speed.min = '1';
    speed.max = String(SPEEDS.length);
    speed.value = String(DEFAULT_SPEED);
  }
  const rate = () => SPEEDS[Math.min(SPEEDS.length, Math.max(1, Number(speed.value))) - 1];
  const speedText = () => tn('{1} line a second', '{1} lines a second', rate(), rate());
  speed.setAttribute('aria-valuetext', speedText());

  const mark = (statement) => {
    if (statement === marked) return;
    marked = statement;
    const place = statement >= 0 ? view.walk.statements[statement] : null;
    if (place) editor.highlight(place.line, place.column);
    else editor.unhighlight();
  };

  const show = (frame, playing) => {
    view.showFrame(frame);
    buttons.pause.disabled = !playing;
    if (player && player.resting) {
      mark(-1);
      rested();
      return;
    }
    mark(frame.statement);
    const steps = view.walk.steps.length;
    say(t('Statement {1} of {2}', Math.min(frame.step + 1, steps), steps));
  };

  const controls = {
    // A new drawing is shown: the old play ends.
    reset() {
      if (player) player.stop();
      marked = -2;
      editor.unhighlight();
      buttons.pause.disabled = true;
      const walk = view.walk;
      player = walk ? createPlayer({ walk, show, speed: rate(), clock: frames }) : null;
      const playable = Boolean(walk && walk.steps.length);
      for (const button of [buttons.play, buttons.step, buttons.fromCursor]) if (button) button.disabled = !playable;
    },
    play: () => player && player.play(),
    fromCursor() {
      if (!player) return;
      const { line, column } = editor.cursor();
      const statement = statementAt(view.walk.statements, line, column);
      player.play(statement < 0 ? 0 : firstStepOf(view.walk, statement));
    },
    pause: () => player && player.pause(),
    step: () => player && player.step(),
    rest: () => player && player.rest(),
    get playing() { return Boolean(player && player.playing); },
  };

  buttons.play.addEventListener('click', controls.play);
  buttons.pause.addEventListener('click', controls.pause);
  buttons.step.addEventListener('click', controls.step);
  if (buttons.fromCursor) buttons.fromCursor.addEventListener('click', controls.fromCursor);
  speed.addEventListener('input', () => {
    speed.setAttribute('aria-valuetext', speedText());
    if (player) player.setSpeed(rate());
  });
  // What is printed is the whole drawing.
  window.addEventListener('beforeprint', controls.rest);
  return controls;
}
