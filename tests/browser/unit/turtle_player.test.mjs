// The turtle's walk as the page reads it from the compiler's SVG: the
// metadata below is what the compiler writes for each program.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  createPlayer, frameAt, readWalk, statementAt, statementSpan, stepAt,
} from '../../../service/app/www/turtle_player.mjs';

const line = (x1, y1, x2, y2, at = null) => ({ x1, y1, x2, y2, at });
const programs = {
  // WH 2 [ VW 100 RE 90 ]
  square: [{ statements: '1:8 1:15', steps: '0 1h90 0 1h180', stepsCut: 'false',
    endX: '400', endY: '342', endHeading: '180' },
  [line(300, 442, 300, 342, '1:8'), line(300, 342, 400, 342)]],
  // VW 100 RE 90
  turnLast: [{ statements: '1:1 1:8', steps: '0 1h90', stepsCut: 'false',
    endX: '300', endY: '342', endHeading: '90' }, [line(300, 442, 300, 342, '1:1')]],
  // RE 90
  turnOnly: [{ statements: '1:1', steps: '0h90', stepsCut: 'false',
    endX: '300', endY: '442', endHeading: '90' }, []],
  // RE 45 RE 45
  twoTurns: [{ statements: '1:1 1:7', steps: '0h45 1h90', stepsCut: 'false',
    endX: '300', endY: '442', endHeading: '90' }, []],
  // FARBE blau\nSTIFT 2\nWH 3 [ VW 50\n  RE 120 ]
  pens: [{ statements: '1:1 2:1 3:8 4:3', steps: '0c#0000ff 1w2 2 3h120 2 3h240 2 3h0',
    stepsCut: 'false', endX: '300', endY: '442', endHeading: '0' },
  [line(300, 442, 300, 392, '3:8'), line(300, 392, 343.3, 417), line(343.3, 417, 300, 442)]],
  // WH 3 [ RE 30 RE 30 RE 30 VW 10 ] with --max-lines=3: the list stops
  // after six steps, the lines go on.
  stepsCut: [{ statements: '1:8 1:14 1:20 1:26', steps: '0h30 1h60 2h90 3 0h120 1h150',
    stepsCut: 'true', endX: '300', endY: '452', endHeading: '270' },
  [line(300, 442, 310, 442, '1:26'), line(310, 442, 310, 452), line(310, 452, 300, 452)]],
};
const walkOf = (name) => readWalk(...programs[name], 842);

test('each statement run is a step, turns and pens included, with the turtle after it', () => {
  const cases = [
    ['square', ['draw', 'turn', 'draw', 'turn'], [[300, 342, 0], [300, 342, 90], [400, 342, 90], [400, 342, 180]]],
    ['turnLast', ['draw', 'turn'], [[300, 342, 0], [300, 342, 90]]],
    ['turnOnly', ['turn'], [[300, 442, 90]]],
    ['twoTurns', ['turn', 'turn'], [[300, 442, 45], [300, 442, 90]]],
    ['pens', ['colour', 'pen', 'draw', 'turn', 'draw', 'turn', 'draw', 'turn'], null],
    ['stepsCut', ['turn', 'turn', 'turn', 'draw', 'turn', 'turn', 'draw', 'draw'],
      [[300, 442, 30], [300, 442, 60], [300, 442, 90], [310, 442, 90], [310, 442, 120],
        [310, 442, 150], [310, 452, 180], [300, 452, 270]]],
  ];
  for (const [name, kinds, after] of cases) {
    const walk = walkOf(name);
    assert.deepEqual(walk.steps.map((s) => s.kind), kinds, name);
    assert.deepEqual(walk.poses[0], { x: 300, y: 442, heading: 0 }, `${name} starts facing up`);
    if (after) assert.deepEqual(walk.poses.slice(1).map((p) => [p.x, p.y, p.heading]), after, name);
  }
});

test('at the end the turtle faces where the program left it', () => {
  for (const [name, heading] of [['turnLast', 90], ['turnOnly', 90], ['square', 180], ['pens', 0]]) {
    const end = frameAt(walkOf(name), Infinity);
    assert.equal(end.heading, heading, name);
    assert.equal(end.statement, -1, name);
  }
});

test('the lines beyond a cut list are steps of the statement their data-at names', () => {
  const walk = walkOf('stepsCut');
  assert.deepEqual(walk.steps.slice(6).map((s) => walk.statements[s.statement]),
    [{ line: 1, column: 26 }, { line: 1, column: 26 }]);
  // A list that does not add up to the lines is left for the lines alone.
  const broken = readWalk({ statements: '1:1', steps: '0', stepsCut: 'false' },
    [line(300, 442, 300, 400, '1:1'), line(300, 400, 350, 400)], 842);
  assert.deepEqual(broken.steps.map((s) => s.kind), ['draw', 'draw']);
  assert.equal(broken.poses[2].heading, 90, 'its heading from the line');
});

test('a frame moves the turtle along its line and turns it clockwise between lines', () => {
  const walk = walkOf('square');
  const halfLine = frameAt(walk, 0.5);
  assert.deepEqual([halfLine.lines, halfLine.partial, halfLine.x, halfLine.y, halfLine.heading, halfLine.statement],
    [0, 0.5, 300, 392, 0, 0]);
  const turning = frameAt(walk, walk.starts[1] + (walk.starts[2] - walk.starts[1]) / 2);
  assert.deepEqual([turning.lines, turning.partial, turning.heading, turning.statement], [1, 0, 45, 1]);
  // RE 270 turns right the long way round, as the program says.
  const left = readWalk({ statements: '1:1', steps: '0h270', endHeading: '270', endX: '300', endY: '442' }, [], 842);
  assert.equal(frameAt(left, left.total / 3).heading, 90);
  assert.equal(stepAt(walk, walk.starts[2]), 2, 'a step begins at its start');
});

test('the cursor picks the statement it stands in, else the next one', () => {
  const statements = [{ line: 1, column: 1 }, { line: 1, column: 8 }, { line: 3, column: 3 }];
  const cases = [[1, 1, 0], [1, 7, 0], [1, 8, 1], [1, 30, 1], [2, 1, 2], [3, 1, 2], [9, 1, 2]];
  for (const [l, c, want] of cases) assert.equal(statementAt(statements, l, c), want, `${l}:${c}`);
  assert.equal(statementAt([], 1, 1), -1);
});

test('a statement is its word and the number or colour after it', () => {
  const cases = [
    ['VW 100 RE 90', 1, 'VW 100'],
    ['VW 100 RE 90', 8, 'RE 90'],
    ['WH 4 [ VW 10]', 8, 'VW 10'],
    ['FARBE   blau', 1, 'FARBE   blau'],
    ['😀 VW 5', 3, 'VW 5'], // a column counts characters, not UTF-16 units
    ['VW', 1, 'VW'],
  ];
  for (const [text, column, want] of cases) {
    const [from, to] = statementSpan(text, column);
    assert.equal(text.slice(from, to), want, text);
  }
});

function fakeClock() {
  let now = 0;
  let waiting = null;
  return {
    now: () => now,
    frame: (callback) => { waiting = callback; return 1; },
    cancel: () => { waiting = null; },
    advance(ms) {
      for (let left = ms; left > 0 && waiting; left -= 16) {
        now += Math.min(16, left);
        const callback = waiting;
        waiting = null;
        callback(now);
      }
    },
  };
}

test('the player plays at its speed, pauses, steps one statement and plays from a step', () => {
  const clock = fakeClock();
  const shown = [];
  const walk = walkOf('square');
  const player = createPlayer({ walk, show: (frame) => shown.push(frame), speed: 2, clock });
  player.play();
  clock.advance(250);
  assert.ok(Math.abs(frameAt(walk, player.time).partial - 0.5) < 0.05, 'half a line in a quarter second');
  player.pause();
  const paused = player.time;
  clock.advance(1000);
  assert.equal(player.time, paused, 'nothing moves while paused');

  player.step();
  clock.advance(1000);
  assert.equal(player.time, walk.starts[1], 'a step finishes the statement that runs');
  assert.equal(shown.at(-1).statement, 0, 'and it stays marked: VW');
  player.step();
  clock.advance(1000);
  assert.equal(player.time, walk.starts[2], 'the turn is a step of its own');
  assert.deepEqual([shown.at(-1).statement, shown.at(-1).heading], [1, 90], 'RE, turned');
  assert.equal(player.playing, false);

  player.play(3);
  assert.equal(shown.at(-1).statement, 1, 'from the fourth step, the second RE');
  player.setSpeed(1000);
  clock.advance(100);
  assert.equal(player.resting, true, 'at the end the whole drawing rests');
  assert.equal(shown.at(-1).lines, 2);

  player.step();
  clock.advance(1000);
  assert.equal(player.current, 1, 'stepping after the end starts again');
});

test('a drawing without steps cannot be played', () => {
  const clock = fakeClock();
  const player = createPlayer({ walk: readWalk({}, [], 842), show: () => assert.fail('shown'), clock });
  player.play();
  player.step();
  assert.equal(player.playing, false);
});
