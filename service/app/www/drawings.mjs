// My drawings: every program a pupil writes, kept in this browser, each
// with its name, its code and a small picture. A drawing is one storage
// entry ("turtle2pdf.drawing.ID": name, code, when it last changed, and
// whatever else a page keeps with it), its picture another, so that a
// keystroke rewrites one drawing and not the list. Several tabs may work
// on several drawings: the list is read afresh each time.
import { t } from './words.mjs';
import { storedKeys } from './dom.mjs';

const PREFIX = 'turtle2pdf.';
const DRAWING = PREFIX + 'drawing.';
const PICTURE = PREFIX + 'picture.';
// Where a single program was kept before there was a list.
const OLD_CODE = PREFIX + 'code';
const OLD_NAME = PREFIX + 'name';

function randomId() {
  const bytes = new Uint8Array(9);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(36).padStart(2, '0')).join('');
}

// The first of "Drawing 1", "Drawing 2", … that no drawing has.
export function freshName(names) {
  const taken = new Set(names);
  for (let n = 1; ; n++) {
    const name = t('Drawing {1}', n);
    if (!taken.has(name)) return name;
  }
}

// The drawings kept in `storage` (a Storage: localStorage, or anything
// with its methods). Writing may fail when the browser's room is used up
// or it keeps nothing (some private windows): those calls return false.
export function openDrawings(storage, { now: clock = () => Date.now(), makeId = randomId } = {}) {
  // Each change later than the one before, so that the newest is first.
  let last = 0;
  const now = () => (last = Math.max(clock(), last + 1));
  const read = (key) => {
    try {
      return storage.getItem(key);
    } catch (error) {
      return null;
    }
  };
  const write = (key, value) => {
    try {
      storage.setItem(key, value);
      return true;
    } catch (error) {
      return false;
    }
  };
  const drop = (key) => {
    try {
      storage.removeItem(key);
    } catch (error) {
      // nothing kept, nothing to drop
    }
  };
  const keys = () => storedKeys(storage);
  const recordOf = (id) => {
    try {
      const record = JSON.parse(read(DRAWING + id));
      if (!record || typeof record.code !== 'string') return null;
      return { ...record, id, name: String(record.name ?? ''), changed: Number(record.changed) || 0 };
    } catch (error) {
      return null;
    }
  };
  const store = (record) => {
    const { id, picture, ...kept } = record;
    if (!write(DRAWING + id, JSON.stringify(kept))) return false;
    if (picture !== undefined && !write(PICTURE + id, picture)) drop(PICTURE + id);
    return true;
  };

  const drawings = {
    // Newest change first; pictures are fetched one by one (picture(id)).
    list() {
      return keys().filter((key) => key.startsWith(DRAWING)).map((key) => recordOf(key.slice(DRAWING.length)))
        .filter(Boolean).sort((a, b) => b.changed - a.changed || (a.id < b.id ? -1 : 1));
    },
    get: (id) => recordOf(id),
    picture: (id) => read(PICTURE + id),
    // A new drawing; null when it cannot be kept.
    add({ name = freshName(drawings.list().map((d) => d.name)), code = '', ...more } = {}) {
      const record = { ...more, id: makeId(), name, code, changed: now() };
      return store(record) ? record : null;
    },
    // A drawing that came from elsewhere (a link, an example): a new entry,
    // unless the newest one is already the same name and code, unchanged.
    takeIn({ name, code }) {
      const newest = drawings.list()[0];
      if (newest && newest.name === name && newest.code === code) return newest;
      return drawings.add({ name, code });
    },
    // Changes fields of a drawing (name, code, picture, …); false when the
    // change could not be kept or the drawing is gone.
    save(id, fields) {
      const record = recordOf(id);
      if (!record) return false;
      return store({ ...record, ...fields, id, changed: now() });
    },
    // Deletes a drawing; what it returns puts it back (restore).
    remove(id) {
      const record = recordOf(id);
      if (!record) return null;
      const picture = read(PICTURE + id);
      drop(DRAWING + id);
      drop(PICTURE + id);
      return picture === null ? record : { ...record, picture };
    },
    restore(removed) {
      return store(removed);
    },
    // Everything this page keeps in the browser, for the next person at a
    // shared computer.
    forget() {
      for (const key of keys()) if (key.startsWith(PREFIX)) drop(key);
    },
  };

  // The one program kept before, as the first drawing.
  const old = read(OLD_CODE);
  if (old !== null) {
    if (drawings.list().length > 0 || drawings.add({ name: read(OLD_NAME) || freshName([]), code: old })) {
      drop(OLD_CODE);
      drop(OLD_NAME);
    }
  }
  return drawings;
}

// Which drawing a page opens with: a shared link's drawing and an example
// asked for by address each become a new one; otherwise the one this tab
// worked on, else the newest, else none (the page's own code).
// `shared` is { name, code } or null; `example` { name, code } or null.
export function drawingToOpen(drawings, { shared, example, current }) {
  if (shared) return { drawing: drawings.takeIn(shared), from: 'link' };
  if (example) return { drawing: null, from: 'example' };
  const kept = (current && drawings.get(current)) || drawings.list()[0];
  return kept ? { drawing: kept, from: 'kept' } : { drawing: null, from: 'page' };
}
