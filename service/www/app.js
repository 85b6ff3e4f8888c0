// Sends the upload form in the background, with a progress bar, takes a
// file dropped anywhere on the page, and puts the answer page in place of
// this one. Without it the forms post as they stand. The turtle panel has
// a script of its own, playground.js.
'use strict';

(function () {
  document.documentElement.classList.add('scripted');

  function showLocalTimes(root) {
    for (const time of root.querySelectorAll('time[datetime]')) {
      const when = new Date(time.getAttribute('datetime'));
      if (isNaN(when)) continue;
      time.title = time.textContent;
      time.textContent = when.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
    }
  }

  function showAnswer(html) {
    const answer = new DOMParser().parseFromString(html, 'text/html');
    const main = answer.querySelector('main');
    if (!main) return showProblem('The service sent an answer this page cannot show.');
    document.querySelector('main').replaceWith(document.adoptNode(main));
    document.title = answer.title;
    showLocalTimes(main);
    const heading = main.querySelector('h1');
    heading.tabIndex = -1;
    heading.focus();
    window.scrollTo(0, 0);
  }

  function showProblem(text) {
    const notice = document.createElement('p');
    notice.className = 'notice';
    notice.setAttribute('role', 'alert');
    notice.textContent = text;
    document.querySelector('main h1').after(notice);
  }

  // Posts `data` to `action`; `form`, when given, shows the progress.
  function send(action, data, form) {
    const box = form && form.querySelector('.progress');
    const bar = box && box.querySelector('progress');
    const label = box && box.querySelector('label');
    const button = form && form.querySelector('button[type=submit]');
    const xhr = new XMLHttpRequest();
    xhr.open('POST', action);
    if (box) {
      box.hidden = false;
      bar.setAttribute('value', '0');
    }
    if (button) button.disabled = true;
    xhr.upload.addEventListener('progress', (event) => {
      if (bar && event.lengthComputable)
        bar.setAttribute('value', String(Math.round((100 * event.loaded) / event.total)));
    });
    xhr.upload.addEventListener('load', () => {
      if (!bar) return;
      bar.setAttribute('value', '100');
      label.textContent = 'Converting';
    });
    xhr.addEventListener('load', () => showAnswer(xhr.responseText));
    xhr.addEventListener('error', () => {
      if (box) box.hidden = true;
      if (button) button.disabled = false;
      showProblem('The service could not be reached. Try again in a moment.');
    });
    xhr.send(data);
  }

  document.addEventListener('submit', (event) => {
    const form = event.target;
    if (!form.matches('form.upload')) return;
    event.preventDefault();
    send(form.action, new FormData(form), form);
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
    const file = event.dataTransfer.files[0];
    if (!file) return;
    const form = document.querySelector('form.upload');
    const data = new FormData();
    data.append('inputfile', file, file.name);
    if (form) form.querySelector('input[type=file]').files = event.dataTransfer.files;
    send('/convert.cgi?preview', data, form);
  });

  showLocalTimes(document);
})();
