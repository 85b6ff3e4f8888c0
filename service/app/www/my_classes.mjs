// My classes: the classes made in this browser, each with its teacher's
// token, so that the teacher's page opens again without its link. Kept
// apart from My drawings: forgetting the drawings on a shared computer
// leaves a teacher's classes, which have a Forget of their own.
import { storedKeys } from './dom.mjs';

const PREFIX = 'turtle2pdf-class.';

export function openClasses(storage) {
  const read = (key) => {
    try {
      return JSON.parse(storage.getItem(key));
    } catch (error) {
      return null;
    }
  };
  const keys = () => storedKeys(storage).filter((key) => key.startsWith(PREFIX));
  return {
    // Newest first.
    list() {
      return keys().map((key) => read(key))
        .filter((entry) => entry && typeof entry.id === 'string' && typeof entry.token === 'string')
        .sort((a, b) => (b.made || 0) - (a.made || 0));
    },
    get(id) {
      const entry = read(PREFIX + id);
      return entry && entry.id === id ? entry : null;
    },
    // Keeps { id, token, title, made, expires }; false when it cannot.
    keep(entry) {
      try {
        storage.setItem(PREFIX + entry.id, JSON.stringify(entry));
        return true;
      } catch (error) {
        return false;
      }
    },
    forget(id) {
      try {
        storage.removeItem(PREFIX + id);
      } catch (error) {
        // nothing kept, nothing to forget
      }
    },
  };
}

// The token in a teacher's link's fragment ("#t=…"), or null.
export function tokenOf(hash) {
  const match = /^#t=([0-9a-f]{32})$/.exec(hash);
  return match ? match[1] : null;
}

// The teacher's link of a kept class on this page's origin.
export function teacherLink(origin, entry) {
  return `${origin}/classes/${entry.id}#t=${entry.token}`;
}

// A join code as typed, in the letters a code has: spaces and dashes out.
export function typedCode(text) {
  return text.replace(/[\s-]+/g, '').toUpperCase();
}
