// The turtle's walk through a drawing, read from the compiler's SVG: each
// statement run is a step (a VW draws the next line, an RE turns, a FARBE
// or STIFT changes the pen), with the turtle's place and heading before
// and after it. A walk is played on a clock of its own, so that the page
// shows the turtle moving along each line and turning between them; the
// statement that runs is named by its place in the code.
//
// Headings are degrees clockwise from up the page; x and y are the SVG's,
// y growing down the page.

// Where the turtle starts: 300 points from the left, 400 from the bottom.
export const START_X = 300;
export const START_FROM_BOTTOM = 400;

// How long each kind of step lasts, in lines' worth of time: a line is 1.
const COLOUR_TIME = 0.5;
const turnTime = (degrees) => 0.25 + (0.75 * Math.min(degrees, 180)) / 180;

// "LINE:COLUMN" as { line, column }, or null.
export function parsePlace(text) {
  const found = /^(\d+):(\d+)$/.exec(text || '');
  return found ? { line: Number(found[1]), column: Number(found[2]) } : null;
}

// The steps of data-steps ("7", "7h90", "7c#ff0000", "7w2.5"), leaving
// out any entry that names no listed statement.
export function parseSteps(text, statementCount) {
  const steps = [];
  for (const entry of (text || '').split(/\s+/)) {
    const found = /^(\d+)(?:([hcw])(.+))?$/.exec(entry);
    if (!found || Number(found[1]) >= statementCount) continue;
    const statement = Number(found[1]);
    if (!found[2]) steps.push({ statement, kind: 'draw' });
    else if (found[2] === 'h') steps.push({ statement, kind: 'turn', heading: Number(found[3]) % 360 });
    else if (found[2] === 'c') steps.push({ statement, kind: 'colour', colour: found[3] });
    else steps.push({ statement, kind: 'pen', width: Number(found[3]) });
  }
  return steps;
}

const clockwise = (from, to) => (((to - from) % 360) + 360) % 360;

function headingOf(line, otherwise) {
  const dx = line.x2 - line.x1, dy = line.y2 - line.y1;
  if (dx === 0 && dy === 0) return otherwise;
  return ((Math.atan2(dx, -dy) * 180) / Math.PI + 360) % 360;
}

// The walk of a drawing. `facts` holds the metadata's texts: statements,
// steps, stepsCut, endX, endY, endHeading; `lines` the drawing's lines in
// order as { x1, y1, x2, y2, at } (at: its data-at, or null); `pageHeight`
// the page's height in points.
export function readWalk(facts, lines, pageHeight) {
  const places = (facts.statements || '').split(/\s+/).filter(Boolean);
  const statements = places.map((place) => parsePlace(place) || { line: 1, column: 1 });
  let steps = parseSteps(facts.steps, statements.length);
  const draws = steps.filter((step) => step.kind === 'draw').length;
  // A list that does not match the lines cannot be trusted; the lines can.
  if (draws > lines.length || (draws < lines.length && facts.stepsCut !== 'true')) steps = [];
  const drawnBySteps = steps.length ? draws : 0;

  // The lines beyond the list: one step each, by the statement its
  // data-at names, or else the one that drew the line before.
  const indexOf = new Map(places.map((place, i) => [place, i]));
  const drawing = steps.filter((step) => step.kind === 'draw');
  let current = drawing.length ? drawing[drawing.length - 1].statement : -1;
  for (let i = drawnBySteps; i < lines.length; i++) {
    const at = lines[i].at;
    if (at && parsePlace(at)) {
      if (!indexOf.has(at)) {
        indexOf.set(at, statements.length);
        statements.push(parsePlace(at));
      }
      current = indexOf.get(at);
    }
    if (current < 0) {
      statements.push({ line: 1, column: 1 });
      current = statements.length - 1;
    }
    steps.push({ statement: current, kind: 'draw', extra: true });
  }

  // The pose before each step, and after the last.
  const poses = [{ x: START_X, y: pageHeight - START_FROM_BOTTOM, heading: 0 }];
  const linesBefore = [0];
  const starts = [0];
  let line = 0;
  for (const step of steps) {
    const pose = { ...poses[poses.length - 1] };
    let time = COLOUR_TIME;
    if (step.kind === 'draw') {
      const drawn = lines[line++];
      if (step.extra) pose.heading = headingOf(drawn, pose.heading);
      pose.x = drawn.x2;
      pose.y = drawn.y2;
      time = 1;
    } else if (step.kind === 'turn') {
      time = turnTime(clockwise(pose.heading, step.heading));
      pose.heading = step.heading;
    }
    poses.push(pose);
    linesBefore.push(line);
    starts.push(starts[starts.length - 1] + time);
  }
  const end = { x: Number(facts.endX), y: Number(facts.endY), heading: Number(facts.endHeading) };
  if ([end.x, end.y, end.heading].every(Number.isFinite)) poses[poses.length - 1] = end;
  return { statements, steps, poses, linesBefore, starts, lines, total: starts[starts.length - 1] };
}

// The first step running at `time` (the number of steps once it is over).
export function stepAt(walk, time) {
  let low = 0, high = walk.steps.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (walk.starts[middle + 1] <= time) low = middle + 1;
    else high = middle;
  }
  return low;
}

// What the page shows at `time`: the lines drawn whole, how much of the
// next one (0 to 1), the turtle's place and heading, and the statement
// running (-1 at the end).
export function frameAt(walk, time) {
  const t = Math.min(Math.max(time, 0), walk.total);
  const index = stepAt(walk, t);
  if (index >= walk.steps.length) {
    const pose = walk.poses[walk.poses.length - 1];
    return { step: index, lines: walk.lines.length, partial: 0, ...pose, statement: -1 };
  }
  const step = walk.steps[index];
  const before = walk.poses[index], after = walk.poses[index + 1];
  const length = walk.starts[index + 1] - walk.starts[index];
  const f = length > 0 ? (t - walk.starts[index]) / length : 1;
  const frame = { step: index, lines: walk.linesBefore[index], partial: 0, ...before, statement: step.statement };
  if (step.kind === 'draw') {
    const line = walk.lines[walk.linesBefore[index]];
    frame.partial = f;
    frame.x = line.x1 + (line.x2 - line.x1) * f;
    frame.y = line.y1 + (line.y2 - line.y1) * f;
    frame.heading = step.extra ? after.heading : before.heading;
  } else if (step.kind === 'turn') {
    frame.heading = (before.heading + clockwise(before.heading, after.heading) * f) % 360;
  }
  return frame;
}

// Compares places in the code.
const before = (a, b) => a.line < b.line || (a.line === b.line && a.column <= b.column);

// The statement the cursor stands in: the last one starting on its line
// at or before it, else the first after it, else the last of all. -1
// when nothing ran.
export function statementAt(statements, line, column) {
  const cursor = { line, column };
  let onLine = -1, after = -1, last = -1;
  statements.forEach((place, i) => {
    if (last < 0 || before(statements[last], place)) last = i;
    if (place.line === line && place.column <= column &&
        (onLine < 0 || before(statements[onLine], place))) onLine = i;
    if (!before(place, cursor) && (after < 0 || before(place, statements[after]))) after = i;
  });
  return onLine >= 0 ? onLine : after >= 0 ? after : last;
}

// The first step that runs `statement`, or 0.
export function firstStepOf(walk, statement) {
  const found = walk.steps.findIndex((step) => step.statement === statement);
  return found < 0 ? 0 : found;
}

// The statement that starts at `column` (in characters, from 1) of a line
// of code, as [from, to) in the line's UTF-16 units: its word, and the
// number or colour after it.
export function statementSpan(text, column) {
  let from = 0;
  for (let i = 1; i < column && from < text.length; i++) from += text.codePointAt(from) > 0xffff ? 2 : 1;
  let to = from;
  while (to < text.length && /\S/.test(text[to]) && text[to] !== '[' && text[to] !== ']') to++;
  let next = to;
  while (next < text.length && /\s/.test(text[next])) next++;
  let end = next;
  while (end < text.length && /[^\s[\]]/.test(text[end])) end++;
  return [from, end > next ? end : to];
}

// Plays a walk on `clock` ({ now, frame, cancel }, as performance.now and
// requestAnimationFrame), calling show(frame, playing) at each frame.
// `speed` is in lines a second. At rest the whole drawing is shown with
// the turtle at its end.
export function createPlayer({ walk, show, speed = 2, clock }) {
  let time = walk.total; // where the walk stands
  let resting = true;
  let target = null; // where the running animation stops, or null
  let rate = speed;
  let handle = 0;
  let last = 0;

  let stepped = -1; // the step that Step just ran, shown as running until the next
  const draw = () => {
    const frame = frameAt(walk, resting ? walk.total : time);
    if (!resting && target === null && stepped >= 0) {
      frame.step = stepped;
      frame.statement = walk.steps[stepped].statement;
    }
    show(frame, target !== null);
  };
  const halt = () => {
    if (handle) clock.cancel(handle);
    handle = 0;
    target = null;
  };
  const tick = (now) => {
    handle = 0;
    time = Math.min(target.stop, time + ((now - last) / 1000) * target.rate);
    last = now;
    if (time >= target.stop) {
      const finished = target.stop >= walk.total && target.toRest;
      target = null;
      if (finished) resting = true;
    } else {
      handle = clock.frame(tick);
    }
    draw();
  };
  const run = (stop, runRate, toRest, step = -1) => {
    halt();
    resting = false;
    stepped = step;
    target = { stop, rate: runRate, toRest };
    last = clock.now();
    handle = clock.frame(tick);
    draw();
  };

  return {
    get playing() { return target !== null; },
    get resting() { return resting; },
    get time() { return resting ? walk.total : time; },
    // The step running now, or the number of steps at the end.
    get current() { return resting ? walk.steps.length : stepAt(walk, time); },
    // From step `from`, or on from where it was paused, or from the start.
    play(from) {
      if (walk.steps.length === 0) return;
      if (from !== undefined) time = walk.starts[Math.min(from, walk.steps.length)];
      else if (resting || time >= walk.total) time = 0;
      run(walk.total, rate, true);
    },
    pause() {
      if (target === null) return;
      halt();
      draw();
    },
    // One statement on, quickly: from the start once the end is reached.
    step() {
      if (walk.steps.length === 0) return;
      if (resting || time >= walk.total) time = 0;
      const index = stepAt(walk, time);
      const stop = walk.starts[index + 1];
      run(stop, Math.max(rate, (stop - time) / 0.35), false, index);
    },
    // The whole drawing again, the turtle at its end.
    rest() {
      halt();
      resting = true;
      draw();
    },
    setSpeed(linesPerSecond) {
      rate = linesPerSecond;
      if (target !== null && target.toRest) target.rate = rate;
    },
    stop: halt,
  };
}
