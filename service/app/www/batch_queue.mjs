// A batch of files of any size: each converted in turn, a few at once, and
// the PDFs fetched together in as few requests as the service allows
// (a zip of them, or one PDF of them all for printing).

// Runs work(item, index) for every item, at most `atOnce` at a time, in
// the items' order; resolves once all have ended. Once stop() is called
// no further item starts: skipped(item, index) is called for each.
export function runQueue(items, work, { atOnce = 2, skipped = () => {} } = {}) {
  let next = 0;
  let stopped = false;
  const worker = async () => {
    await null; // the first item starts once the caller holds the queue
    while (next < items.length) {
      const index = next++;
      if (stopped) skipped(items[index], index);
      else await work(items[index], index);
    }
  };
  const done = Promise.all(Array.from({ length: Math.max(1, atOnce) }, worker)).then(() => {});
  return { done, stop: () => { stopped = true; } };
}

// The entries ({ bytes }) cut into runs, in order, each of at most
// `most` entries and `bytes` bytes in all; an entry larger than `bytes`
// alone is a run of its own.
export function groupsWithin(entries, { most, bytes = Infinity }) {
  const groups = [];
  let group = [], size = 0;
  for (const entry of entries) {
    const entryBytes = entry.bytes || 0;
    if (group.length > 0 && (group.length >= most || size + entryBytes > bytes)) {
      groups.push(group);
      group = [];
      size = 0;
    }
    group.push(entry);
    size += entryBytes;
  }
  if (group.length > 0) groups.push(group);
  return groups;
}

// The address of `path` for the PDFs of `entries` ({ id }): ?id=…&id=…
export function idsAddress(path, entries) {
  return `${path}?${entries.map((entry) => 'id=' + encodeURIComponent(entry.id)).join('&')}`;
}

// The name a part is saved under: "turtle2pdf.zip" for one, else
// "turtle2pdf-2-of-3.zip".
export function partName(stem, extension, index, count) {
  return count === 1 ? `${stem}${extension}` : `${stem}-${index + 1}-of-${count}${extension}`;
}
