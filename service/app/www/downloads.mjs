// The drawing saved as a file, under its name: the PDF the service makes,
// its first page as a PNG at a chosen resolution, and the whole drawing as
// SVG (the service's compiler draws it whole, past the preview's limit,
// and says when even that is cut).
import { t, tn } from './words.mjs';

export const PNG_RESOLUTIONS = [96, 150, 300];

// A page of `page` points ({ width, height }) at `dpi`, in pixels, as
// Ghostscript rounds them.
export function pngPixels(page, dpi) {
  return { width: Math.round((page.width * dpi) / 72), height: Math.round((page.height * dpi) / 72) };
}

function saveAs(url, fileName) {
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
}

// The service's words in a JSON refusal, or `otherwise`.
async function refusal(response, otherwise) {
  try {
    const answer = await response.json();
    return (answer.error && answer.error.message) || otherwise;
  } catch (error) {
    return otherwise;
  }
}

// `drawing()` gives { name, code } (name may be empty); `say(text)` tells
// how a download went.
export function createDownloads({ drawing, say }) {
  let converted = null; // { key, pdf, id } of the last PDF made

  const nameOf = () => drawing().name.trim() || t('drawing');

  async function pdf() {
    const { code } = drawing();
    const name = nameOf();
    const key = JSON.stringify([code, name]);
    if (converted && converted.key === key) return converted;
    const form = new FormData();
    form.append('name', name);
    form.append('source', code);
    say(t('Making the PDF…'));
    let response;
    try {
      response = await fetch('/turtle', { method: 'POST', body: form, headers: { Accept: 'application/json' } });
    } catch (error) {
      throw new Error(t('The service could not be reached. Try again in a moment.'));
    }
    if (!response.ok) throw new Error(await refusal(response, t('The PDF could not be made.')));
    const answer = await response.json();
    // The PDF's link ends in ID.pdf; its PNG is ID.png.
    const file = new URL(answer.pdf, location.href).pathname.split('/').pop();
    if (!file.endsWith('.pdf')) throw new Error(t('The PDF could not be made.'));
    converted = { key, pdf: answer.pdf, id: file.slice(0, -'.pdf'.length), name: answer.name };
    return converted;
  }

  return {
    async pdf() {
      try {
        const made = await pdf();
        saveAs(made.pdf, `${nameOf()}.pdf`);
        say(t('The PDF is ready.'));
      } catch (error) {
        say(error.message);
      }
    },
    async png(dpi) {
      try {
        const made = await pdf();
        saveAs(`/tgetfile/${made.id}.png?dpi=${dpi}`, `${nameOf()}.png`);
        say(t('The PNG is on its way.'));
      } catch (error) {
        say(error.message);
      }
    },
    async svg() {
      const { code } = drawing();
      const name = nameOf();
      const form = new FormData();
      form.append('name', name);
      form.append('source', code);
      say(t('Drawing the SVG…'));
      try {
        const response = await fetch('/turtle/svg', { method: 'POST', body: form });
        if (!response.ok) return say(await refusal(response, t('The SVG could not be made.')));
        const blob = await response.blob();
        const lines = Number(response.headers.get('X-Drawing-Lines'));
        if (response.headers.get('X-Drawing-Cut') === 'true') {
          say(tn('The drawing is too long for one file: the SVG holds its first {1} line.',
            'The drawing is too long for one file: the SVG holds its first {1} lines.', lines, lines));
        } else {
          say(t('The SVG is ready.'));
        }
        const url = URL.createObjectURL(blob);
        saveAs(url, `${name}.svg`);
        setTimeout(() => URL.revokeObjectURL(url), 30000);
      } catch (error) {
        say(t('The service could not be reached. Try again in a moment.'));
      }
    },
    // The code or the name changed: the next PDF is made anew.
    changed() {
      converted = null;
    },
  };
}
