// Sends the upload form in the background, with progress and a way to
// cancel, takes files dropped anywhere on the page, and refuses a file over
// the limit before sending it. One file: the answer page takes this one's
// place. Several, however many: a row each, converted two at a time, then
// fetched together in zips or joined into one PDF for printing. Without
// this script the form posts as it stands. The turtle panel
// has a script of its own, playground.js.
import { formatBytes } from './units.mjs';
import { t, tn, words } from './words.mjs';
import { groupsWithin, idsAddress, partName, runQueue } from './batch_queue.mjs';

document.documentElement.classList.add('scripted');

const atOnce = 2; // conversions of a batch in flight together

function showLocalTimes(root) {
  for (const time of root.querySelectorAll('time[datetime]')) {
    const when = new Date(time.getAttribute('datetime'));
    if (isNaN(when)) continue;
    time.title = time.textContent;
    time.textContent = when.toLocaleTimeString(words.language, { hour: '2-digit', minute: '2-digit' });
  }
}

function showAnswer(html) {
  const answer = new DOMParser().parseFromString(html, 'text/html');
  const main = answer.querySelector('main');
  if (!main) return showProblem(t('The service sent an answer this page cannot show.'));
  document.querySelector('main').replaceWith(document.adoptNode(main));
  document.title = answer.title;
  showLocalTimes(main);
  const heading = main.querySelector('h1');
  heading.tabIndex = -1;
  heading.focus();
  window.scrollTo(0, 0);
}

function showProblem(text) {
  document.querySelector('main > p.notice')?.remove();
  const notice = document.createElement('p');
  notice.className = 'notice';
  notice.setAttribute('role', 'alert');
  notice.textContent = text;
  document.querySelector('main h1').after(notice);
}

function parts(form) {
  return {
    box: form.querySelector('.progress'),
    bar: form.querySelector('.progress progress'),
    label: form.querySelector('.progress label'),
    button: form.querySelector('button[type=submit]'),
    cancel: form.querySelector('button.cancel'),
    status: form.querySelector('.upload-status'),
    list: form.querySelector('ol.batch'),
    all: form.querySelector('.batch-actions'),
  };
}

// The words for a file over the limit, as the service's 413 page says them.
function tooLarge(file, most) {
  return t('{1} is {2}. Uploads may hold at most {3}.', file.name, formatBytes(file.size), formatBytes(most));
}

// Posts one file; `show(loaded, total)` follows the upload, then
// `show(null)` once the service converts. Resolves with the XHR when the
// answer has come; `request.abort()` cancels.
function post(file, show, json) {
  const xhr = new XMLHttpRequest();
  const data = new FormData();
  data.append('inputfile', file, file.name);
  const done = new Promise((resolve, reject) => {
    xhr.upload.addEventListener('progress', (event) => {
      if (event.lengthComputable) show(event.loaded, event.total);
    });
    xhr.upload.addEventListener('load', () => show(null));
    xhr.addEventListener('load', () => resolve(xhr));
    xhr.addEventListener('error', () => reject(new Error('unreachable')));
    xhr.addEventListener('abort', () => reject(new Error('cancelled')));
  });
  xhr.open('POST', '/convert.cgi?preview');
  if (json) xhr.setRequestHeader('Accept', 'application/json');
  xhr.send(data);
  return { done, abort: () => xhr.abort() };
}

function percentOf(loaded, total) {
  // xgettext:no-javascript-format
  return t('{1} % of {2}', Math.round((100 * loaded) / total), formatBytes(total));
}

function convertOne(form, file) {
  const { box, bar, label, button, cancel, status } = parts(form);
  box.hidden = false;
  bar.setAttribute('value', '0');
  label.textContent = percentOf(0, file.size);
  button.disabled = true;
  cancel.hidden = false;
  status.textContent = t('Uploading {1}, {2}.', file.name, formatBytes(file.size));
  const request = post(file, (loaded, total) => {
    if (loaded === null) {
      bar.setAttribute('value', '100');
      bar.removeAttribute('value'); // indeterminate: it moves while the service works
      label.textContent = t('Converting…');
      status.textContent = t('Converting {1}…', file.name);
      return;
    }
    bar.setAttribute('value', String(Math.round((100 * loaded) / total)));
    label.textContent = percentOf(loaded, total);
  });
  const reset = () => {
    box.hidden = true;
    button.disabled = false;
    cancel.hidden = true;
    cancel.onclick = null;
  };
  cancel.onclick = () => request.abort();
  request.done.then((xhr) => showAnswer(xhr.responseText), (error) => {
    reset();
    if (error.message === 'cancelled') {
      status.textContent = t('Cancelled: {1} was not converted.', file.name);
      button.focus();
    } else {
      status.textContent = '';
      showProblem(t('The service could not be reached. Try again in a moment.'));
    }
  });
}

function row(list, file) {
  const item = document.createElement('li');
  item.className = 'file';
  const name = document.createElement('span');
  name.className = 'name';
  name.textContent = file.name;
  const size = document.createElement('span');
  size.className = 'size';
  size.textContent = formatBytes(file.size);
  const bar = document.createElement('progress');
  bar.max = 100;
  bar.value = 0;
  bar.setAttribute('aria-label', t('Progress of {1}', file.name));
  const state = document.createElement('span');
  state.className = 'state';
  state.textContent = t('Waiting');
  item.append(name, ' ', size, bar, state);
  list.append(item);
  return {
    item, bar, file,
    set(text, kind = '') {
      state.textContent = text;
      item.dataset.state = kind;
    },
    offer(result) {
      const link = document.createElement('a');
      link.className = 'button secondary';
      link.href = result.pdf;
      link.download = result.name;
      link.textContent = t('Download');
      link.setAttribute('aria-label', t('Download {1}', result.name));
      item.append(link);
    },
  };
}

async function convertRow(entry, most) {
  if (entry.file.size > most) {
    entry.bar.hidden = true;
    entry.set(tooLarge(entry.file, most), 'failed');
    return;
  }
  entry.set(t('Uploading'));
  entry.request = post(entry.file, (loaded, total) => {
    if (loaded === null) {
      entry.bar.removeAttribute('value');
      entry.set(t('Converting…'));
    } else {
      entry.bar.value = Math.round((100 * loaded) / total);
      entry.set(percentOf(loaded, total));
    }
  }, true);
  try {
    const xhr = await entry.request.done;
    const answer = JSON.parse(xhr.responseText);
    entry.bar.hidden = true;
    if (xhr.status === 200) {
      entry.id = new URL(answer.pdf).pathname.split('/').pop().replace(/[.]pdf$/, '');
      entry.pdf = answer.pdf;
      entry.name = answer.name;
      entry.bytes = answer.bytes;
      entry.set(tn('Done, {1} page', 'Done, {1} pages', answer.pages, answer.pages), 'done');
      entry.offer(answer);
    } else {
      entry.set(t('Failed: {1}', answer.error.message), 'failed');
    }
  } catch (error) {
    entry.bar.hidden = true;
    entry.set(error.message === 'cancelled' ? t('Cancelled') :
      error instanceof SyntaxError ? t('Failed: the service sent an answer this page cannot read.') :
        t('Failed: the service could not be reached.'), 'failed');
  }
}

// The batch's PDFs, fetched by following `link` to each address in turn.
async function fetchEach(addresses) {
  for (const [address, name] of addresses) {
    const link = document.createElement('a');
    link.href = address;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    await new Promise((resolve) => setTimeout(resolve, 300));
  }
}

// The batch's converted entries, and them in groups of at most `most`
// and of the bytes one zip or joined PDF of the service may hold.
function doneInGroups(form, entries, most) {
  const done = entries.filter((entry) => entry.id);
  return { done, groups: groupsWithin(done, { most, bytes: Number(form.dataset.zipBytes) || Infinity }) };
}

// The converted PDFs in zips the service takes (so many, so large, as
// the form says); where this instance lacks some of a zip's PDFs (they
// were made on others), those PDFs one by one instead.
async function downloadAll(form, entries, status) {
  const { done, groups } = doneInGroups(form, entries, Number(form.dataset.mostFiles));
  status.textContent = groups.length === 1 ?
    tn('Downloading {1} PDF as one zip.', 'Downloading {1} PDFs as one zip.', done.length, done.length) :
    t('Downloading {1} PDFs in {2} zips.', done.length, groups.length);
  const addresses = [];
  for (const [index, group] of groups.entries()) {
    const name = partName('turtle2pdf', '', index, groups.length);
    const address = `${idsAddress('/zip', group)}&name=${name}`;
    const check = await fetch(address, { method: 'HEAD' }).catch(() => null);
    if (check && check.ok) {
      addresses.push([address, `${name}.zip`]);
    } else {
      status.textContent = t('A zip cannot be made here; its PDFs come one by one.');
      for (const entry of group) addresses.push([entry.pdf, entry.name]);
    }
  }
  await fetchEach(addresses);
}

// The converted PDFs joined in the batch's order into one PDF for
// printing, or into as few as the service joins at once.
async function joinAll(form, entries, status) {
  const { done, groups } = doneInGroups(form, entries, Number(form.dataset.mostJoined));
  status.textContent = groups.length === 1 ?
    tn('Joining {1} PDF into one for printing.', 'Joining {1} PDFs into one for printing.', done.length, done.length) :
    t('Joining {1} PDFs into {2} PDFs for printing.', done.length, groups.length);
  await fetchEach(groups.map((group, index) => {
    const name = partName('turtle2pdf', '', index, groups.length);
    return [`${idsAddress('/joined', group)}&name=${name}`, `${name}.pdf`];
  }));
}

async function convertBatch(form, files) {
  const { button, cancel, status, list, all } = parts(form);
  const most = Number(form.dataset.maxUpload);
  list.replaceChildren();
  list.hidden = false;
  all.hidden = true;
  // Every file gets its row at once, named, and waits for its turn.
  const entries = files.map((file) => row(list, file));
  button.disabled = true;
  cancel.hidden = false;
  status.textContent = tn('Converting {1} file.', 'Converting {1} files.', entries.length, entries.length);
  const queue = runQueue(entries, (entry) => convertRow(entry, most), {
    atOnce,
    skipped: (entry) => entry.set(t('Cancelled'), 'failed'),
  });
  cancel.onclick = () => {
    queue.stop();
    for (const entry of entries) entry.request?.abort();
  };
  await queue.done;
  button.disabled = false;
  cancel.hidden = true;
  cancel.onclick = null;
  const converted = entries.filter((entry) => entry.id).length;
  const failed = entries.length - converted;
  status.textContent = failed ?
    t('{1} of {2} converted, {3} not: see the list.', converted, entries.length, failed) :
    t('{1} of {2} converted.', converted, entries.length);
  if (converted > 1) {
    all.hidden = false;
    all.querySelector('.download-all').onclick = () => downloadAll(form, entries, status);
    all.querySelector('.join-all').onclick = () => joinAll(form, entries, status);
  }
}

function convert(form, files) {
  if (files.length === 0) return;
  if (files.length > 1) return convertBatch(form, files);
  const most = Number(form.dataset.maxUpload);
  if (files[0].size > most) {
    parts(form).status.textContent = '';
    return showProblem(tooLarge(files[0], most));
  }
  convertOne(form, files[0]);
}

document.addEventListener('submit', (event) => {
  const form = event.target;
  if (!form.matches('form.upload')) return;
  event.preventDefault();
  convert(form, Array.from(form.querySelector('input[type=file]').files));
});

function hasFiles(event) {
  return event.dataTransfer && Array.from(event.dataTransfer.types).includes('Files');
}

document.addEventListener('dragover', (event) => {
  if (!hasFiles(event)) return;
  event.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', (event) => {
  if (!event.relatedTarget) document.body.classList.remove('dragging');
});
document.addEventListener('drop', (event) => {
  if (!hasFiles(event)) return;
  event.preventDefault();
  document.body.classList.remove('dragging');
  const form = document.querySelector('form.upload');
  if (!form) return;
  form.querySelector('input[type=file]').files = event.dataTransfer.files;
  convert(form, Array.from(event.dataTransfer.files));
});

showLocalTimes(document);
