// The JSON answers a script gets, each checked against the schemas of
// docs/openapi.json, and the HTML that everyone else still gets.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import Ajv2020 from 'ajv/dist/2020.js';
import { postscript, startService } from './support.mjs';

const api = JSON.parse(await readFile(new URL('../../docs/openapi.json', import.meta.url), 'utf8'));
const ajv = new Ajv2020({ strict: true, allErrors: true });
// The formats the document names, as far as the answers need them.
ajv.addFormat('uri', /^https?:\/\/\S+$/);
ajv.addFormat('date-time', (text) => /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/.test(text) && !isNaN(Date.parse(text)));
// The document's own fields are no schema keywords.
ajv.addVocabulary(['openapi', 'info', 'security', 'servers', 'tags', 'paths', 'components']);
ajv.addSchema(api, 'openapi.json');

function expectShape(name, value) {
  const validate = ajv.getSchema(`openapi.json#/components/schemas/${name}`);
  assert.ok(validate(value), `${name}: ${ajv.errorsText(validate.errors)}\n${JSON.stringify(value)}`);
}

let service;
let small;
before(async () => {
  service = await startService();
  small = await startService(['--max-upload', '2000', '--max-pdf', '100000']);
});
after(async () => {
  await service?.stop();
  await small?.stop();
});

function upload(origin, path, bytes, fileName, accept = 'application/json') {
  const form = new FormData();
  form.append('inputfile', new Blob([bytes]), fileName);
  return fetch(origin + path, { method: 'POST', body: form, headers: { Accept: accept } });
}

function turtle(origin, source, accept = 'application/json', name = '') {
  const form = new FormData();
  form.append('source', source);
  if (name) form.append('name', name);
  return fetch(origin + '/turtle', { method: 'POST', body: form, headers: { Accept: accept } });
}

async function json(answer, status) {
  const text = await answer.text();
  assert.equal(answer.status, status, text);
  assert.equal(answer.headers.get('content-type'), 'application/json');
  return JSON.parse(text);
}

test('the document is served as it ships but for its server, the one asked, and is OpenAPI 3.1', async () => {
  const answer = await fetch(service.origin + '/openapi.json');
  assert.equal(answer.status, 200);
  assert.equal(answer.headers.get('content-type'), 'application/json');
  const served = await answer.json();
  assert.deepEqual(served.servers, [{ url: service.origin, description: 'this service' }]);
  assert.deepEqual({ ...served, servers: api.servers }, api);
  assert.match(api.openapi, /^3\.1\./);
});

test('a converted file answers its links, saved name, pages and deadline', async () => {
  const threePages = '%!PS\nshowpage\n100 100 moveto 200 200 lineto stroke showpage\nshowpage\n';
  const before = Date.now();
  const plain = await json(await upload(service.origin, '/convert.cgi', threePages, 'Plan für Åsa.ps'), 200);
  expectShape('Result', plain);
  assert.equal(plain.name, 'Plan für Åsa.pdf');
  assert.equal(plain.pages, 3);
  assert.equal(plain.png, null, 'no PNG unless asked for');
  const expires = Date.parse(plain.expires);
  assert.ok(expires >= before + 3599000 && expires <= Date.now() + 3601000, plain.expires);
  const pdf = await fetch(plain.pdf);
  assert.equal(pdf.status, 200);
  assert.equal(Buffer.from(await pdf.arrayBuffer()).subarray(0, 5).toString(), '%PDF-');

  const previewed = await json(await upload(service.origin, '/convert.cgi?preview', postscript, 'a.ps'), 200);
  expectShape('Result', previewed);
  assert.equal(previewed.pages, 1);
  const png = await fetch(previewed.png);
  assert.equal(png.headers.get('content-type'), 'image/png');
  const bytes = Buffer.from(await png.arrayBuffer());
  assert.equal(bytes.readUInt32BE(16), 800, 'the PNG is 800 px wide');

  const drawn = await json(await turtle(service.origin, 'VW 100 RE 90 VW 100'), 200);
  expectShape('Result', drawn);
  assert.equal(drawn.name, 'drawing.pdf');
  assert.notEqual(drawn.png, null);
});

test('every refusal is the error shape with its status', async () => {
  const cases = [
    ['a compile error', () => turtle(service.origin, 'VW'), 422, /error/],
    ['an image', () => upload(service.origin, '/convert.cgi', Buffer.from('\x89PNG\r\n\x1a\n\0\0', 'latin1'), 'x.png'),
      422, /PNG image/],
    ['a text file', () => upload(service.origin, '/convert.cgi', 'Dear class,\nhello\n', 'letter.txt'),
      422, /^This is a text file, not PostScript: PostScript files begin with %!$/],
    ['a PostScript error', () => upload(service.origin, '/convert.cgi', '%!PS\n1 2 nosuch\n', 'x.ps'),
      422, /not defined/],
    ['no file', () => upload(service.origin, '/convert.cgi', '', ''), 400, /file/],
    ['no source', () => turtle(service.origin, '   '), 400, /was empty/],
    ['a zip of nothing', () => fetch(service.origin + '/zip', { headers: { Accept: 'application/json' } }),
      400, /1 to 20/],
    ['a zip of 21', () => fetch(service.origin + '/zip?' + 'id=x&'.repeat(21), { headers: { Accept: 'application/json' } }),
      400, /1 to 20/],
    ['too large', () => upload(small.origin, '/convert.cgi', 'x'.repeat(3000), 'big.ps'), 413,
      /^Uploads may hold at most 2 KB\.$/],
  ];
  for (const [what, send, status, message] of cases) {
    const answer = await json(await send(), status);
    expectShape('Error', answer);
    assert.equal(answer.error.status, status, what);
    assert.match(answer.error.message, message, what);
  }
  const failed = await json(await upload(service.origin, '/convert.cgi', '%!PS\n1 2 nosuch\n', 'x.ps'), 422);
  assert.match(failed.error.detail, /undefined/, 'Ghostscript\'s own line as the detail');
});

test('quillar, browsers and every other Accept get the HTML pages as before', async () => {
  for (const accept of ['*/*', 'text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8',
    'application/json;q=0.5, text/html', '']) {
    const answer = await upload(service.origin, '/convert.cgi', postscript, 'a.ps', accept);
    assert.equal(answer.status, 200, accept);
    assert.equal(answer.headers.get('content-type'), 'text/html; charset=utf-8', accept);
    assert.match(await answer.text(), /\/tgetfile\/[0-9a-f]{32}\.pdf/);
  }
  const refused = await upload(small.origin, '/convert.cgi', 'x'.repeat(3000), 'big.ps', '*/*');
  assert.equal(refused.status, 413);
  const page = await refused.text();
  assert.match(page, /Uploads may hold at most 2 KB\./);
  assert.match(page, /name="inputfile"/, 'the form again');
});

test('a batch comes as one zip under unique saved names, or a 404 that names what is missing', async () => {
  const ids = [];
  for (const name of ['a.ps', 'a.ps', 'Åsa.ps']) {
    const result = await json(await upload(service.origin, '/convert.cgi', postscript, name), 200);
    ids.push(/\/tgetfile\/(.+)\.pdf$/.exec(result.pdf)[1]);
  }
  const query = ids.map((id) => 'id=' + id).join('&');
  const answer = await fetch(service.origin + '/zip?' + query);
  assert.equal(answer.status, 200);
  assert.equal(answer.headers.get('content-type'), 'application/zip');
  assert.match(answer.headers.get('content-disposition'), /^attachment; filename="turtle2pdf\.zip"/);
  const dir = await mkdtemp(join(tmpdir(), 'api-test-'));
  try {
    const zip = join(dir, 'batch.zip');
    await writeFile(zip, Buffer.from(await answer.arrayBuffer()));
    execFileSync('unzip', ['-tq', zip]);
    const listing = execFileSync('zipinfo', [zip], { encoding: 'utf8' });
    assert.deepEqual(execFileSync('zipinfo', ['-1', zip], { encoding: 'utf8' }).trim().split('\n'),
      ['a.pdf', 'a-2.pdf', 'Åsa.pdf'], listing);
    assert.match(listing, /stor/, 'stored');
    assert.doesNotMatch(listing, /defN/, 'not compressed');
    for (const name of ['a.pdf', 'a-2.pdf', 'Åsa.pdf'])
      assert.equal(execFileSync('unzip', ['-p', zip, name]).subarray(0, 5).toString(), '%PDF-');
  } finally {
    await rm(dir, { recursive: true, force: true });
  }

  const gone = '0123456789abcdef0123456789abcdef';
  const missing = await json(await fetch(`${service.origin}/zip?${query}&id=${gone}`,
    { headers: { Accept: 'application/json' } }), 404);
  expectShape('Error', missing);
  assert.match(missing.error.message, new RegExp(`${gone}\\.pdf`));
  assert.doesNotMatch(missing.error.message, new RegExp(ids[0]), 'only the missing ones');
  const page = await fetch(`${service.origin}/zip?id=${gone}`);
  assert.equal(page.status, 404);
  assert.match(await page.text(), new RegExp(`${gone}\\.pdf`));
});

test('a zip holds at most four uploads\' worth', async () => {
  const ids = [];
  // Twelve pages come to some 5.6 KB of PDF from a much smaller upload.
  const large = '%!PS\n1 1 12 { 72 72 moveto 300 300 lineto stroke showpage } for\n';
  for (let i = 0; i < 2; ++i) {
    const result = await json(await upload(small.origin, '/convert.cgi', large, `p${i}.ps`), 200);
    assert.equal(result.pages, 12);
    ids.push(/\/tgetfile\/(.+)\.pdf$/.exec(result.pdf)[1]);
  }
  const refused = await json(await fetch(small.origin + '/zip?' + ids.map((id) => 'id=' + id).join('&'),
    { headers: { Accept: 'application/json' } }), 413);
  expectShape('Error', refused);
  assert.match(refused.error.message, /at most 7\.8 KB/);
  const one = await fetch(small.origin + '/zip?id=' + ids[0]);
  assert.equal(one.status, 200, 'one alone fits');
});

// Facts of a PDF as pdfinfo tells them.
function pdfInfo(bytes, dir, name) {
  const file = join(dir, name);
  return writeFile(file, bytes).then(() => {
    const text = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
    return { pages: Number(/^Pages:\s+(\d+)/m.exec(text)[1]), title: (/^Title:\s+(.*)$/m.exec(text) || [])[1] };
  });
}

function drawingSvg(origin, source, name) {
  const form = new FormData();
  form.append('source', source);
  if (name) form.append('name', name);
  return fetch(origin + '/turtle/svg', { method: 'POST', body: form, headers: { Accept: 'application/json' } });
}

test('the SVG download holds the whole drawing, and says when even that is cut', async () => {
  const whole = await drawingSvg(service.origin, 'WH 36000 [ VW 1 RE 1 ]', 'Spirale für Åsa');
  assert.equal(whole.status, 200);
  assert.equal(whole.headers.get('content-type'), 'image/svg+xml');
  assert.match(whole.headers.get('content-disposition'), /^attachment; .*filename\*=UTF-8''Spirale%20f%C3%BCr%20%C3%85sa\.svg$/);
  assert.equal(whole.headers.get('x-drawing-cut'), 'false');
  assert.equal(whole.headers.get('x-drawing-lines'), '36000');
  const svg = await whole.text();
  assert.equal(svg.match(/<line /g).length, 36000, 'past the preview\'s 20,000');
  assert.match(svg, /<metadata id="turtle" data-lines="36000" data-cut="false"/);

  const cut = await drawingSvg(service.origin, 'WH 250000 [ VW 1 RE 1 ]');
  assert.equal(cut.headers.get('x-drawing-cut'), 'true');
  assert.equal(cut.headers.get('x-drawing-lines'), '200000', 'the compiler\'s own limit');
  assert.match(cut.headers.get('content-disposition'), /filename="drawing\.svg"/);
  await cut.arrayBuffer();

  const wrong = await json(await drawingSvg(service.origin, 'FARBE rott'), 422);
  expectShape('Error', wrong);
  assert.equal(wrong.error.code, 'compile_error');
  assert.deepEqual(wrong.diagnostics.map((d) => [d.line, d.column, d.message]),
    [[1, 7, "I don't know the colour 'rott'"]], 'the mistake, as the preview says it');
  expectShape('Error', await json(await drawingSvg(service.origin, '  '), 400));
});

test('a drawing\'s PDF carries its name as its title; its first page comes at 96, 150 or 300 dpi', async () => {
  const drawn = await json(await turtle(service.origin, 'WH 4 [ VW 100 RE 90 ]', 'application/json', 'Quadrat für Åsa 😀'), 200);
  expectShape('Result', drawn);
  const dir = await mkdtemp(join(tmpdir(), 'api-test-'));
  try {
    const pdf = Buffer.from(await (await fetch(drawn.pdf)).arrayBuffer());
    assert.equal(drawn.bytes, pdf.length, 'the result says the PDF\'s size');
    assert.equal((await pdfInfo(pdf, dir, 'drawn.pdf')).title, 'Quadrat für Åsa 😀');
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
  // A4 is 595 × 842 points; Ghostscript rounds to the nearest pixel.
  for (const [dpi, width, height] of [[96, 793, 1123], [150, 1240, 1754], [300, 2479, 3508]]) {
    const png = await fetch(`${drawn.png}?dpi=${dpi}`);
    assert.equal(png.status, 200, `${dpi} dpi`);
    assert.equal(png.headers.get('content-type'), 'image/png');
    const bytes = Buffer.from(await png.arrayBuffer());
    assert.deepEqual([bytes.readUInt32BE(16), bytes.readUInt32BE(20)], [width, height], `${dpi} dpi`);
  }
  const refused = await json(await fetch(`${drawn.png}?dpi=97`, { headers: { Accept: 'application/json' } }), 400);
  expectShape('Error', refused);
  assert.equal(refused.error.message, 'A PNG is made at one of these resolutions: 96, 150, 300 dpi.');
  const plain = await fetch(drawn.png);
  assert.equal(Buffer.from(await plain.arrayBuffer()).readUInt32BE(16), 800, 'without dpi, the preview');
});

test('a batch joins into one PDF in the order named, within four uploads\' worth', async () => {
  const ids = [];
  for (const pages of [1, 3, 2]) {
    const source = '%!PS\n' + '100 100 moveto 200 200 lineto stroke showpage\n'.repeat(pages);
    const result = await json(await upload(service.origin, '/convert.cgi', source, `p${pages}.ps`), 200);
    ids.push(/\/tgetfile\/(.+)\.pdf$/.exec(result.pdf)[1]);
  }
  const query = [...ids, ids[0]].map((id) => 'id=' + id).join('&');
  const joined = await fetch(service.origin + '/joined?' + query);
  assert.equal(joined.status, 200);
  assert.equal(joined.headers.get('content-type'), 'application/pdf');
  assert.match(joined.headers.get('content-disposition'), /filename="turtle2pdf\.pdf"/);
  const dir = await mkdtemp(join(tmpdir(), 'api-test-'));
  try {
    const info = await pdfInfo(Buffer.from(await joined.arrayBuffer()), dir, 'joined.pdf');
    assert.deepEqual(info, { pages: 1 + 3 + 2 + 1, title: 'turtle2pdf' });
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
  const named = await fetch(`${service.origin}/joined?id=${ids[0]}&name=${encodeURIComponent('Klasse 5b/Teil 1')}`);
  assert.match(named.headers.get('content-disposition'), /filename="Klasse 5b_Teil 1\.pdf"/, 'saved under the name asked for');
  await named.arrayBuffer();
  const cases = [
    ['/joined', 400, /1 to 100/],
    ['/joined?' + 'id=x&'.repeat(101), 400, /1 to 100/],
    [`/joined?id=${ids[0]}&id=0123456789abcdef0123456789abcdef`, 404, /0123456789abcdef0123456789abcdef\.pdf/],
  ];
  for (const [path, status, message] of cases) {
    const answer = await json(await fetch(service.origin + path, { headers: { Accept: 'application/json' } }), status);
    expectShape('Error', answer);
    assert.match(answer.error.message, message, path);
  }
  const large = '%!PS\n1 1 12 { 72 72 moveto 300 300 lineto stroke showpage } for\n';
  const big = [];
  for (let i = 0; i < 2; ++i)
    big.push(/\/tgetfile\/(.+)\.pdf$/.exec((await json(await upload(small.origin, '/convert.cgi', large, 'l.ps'), 200)).pdf)[1]);
  const tooMuch = await json(await fetch(small.origin + '/joined?' + big.map((id) => 'id=' + id).join('&'),
    { headers: { Accept: 'application/json' } }), 413);
  expectShape('Error', tooMuch);
  assert.match(tooMuch.error.message, /at most 7\.8 KB/);
});

test('a class\'s answers: made, joined, handed in, listed, closed, reopened, deleted, refused', async () => {
  const post = (path, fields, headers = {}) => fetch(service.origin + path, {
    method: 'POST', body: new URLSearchParams(fields), headers: { Accept: 'application/json', ...headers },
  });
  const made = await json(await post('/classes', { title: 'Sterne', task: 'Ein Stern', code: 'VW 10' }), 201);
  expectShape('MadeClass', made);
  const teacher = { Authorization: `Bearer ${made.teacherToken}` };
  const asTeacher = (method, path) => fetch(`${service.origin}/classes/${made.id}${path}`,
    { method, headers: { Accept: 'application/json', ...teacher } });
  const joined = await json(await fetch(`${service.origin}/join/${made.joinCode}`, { headers: { Accept: 'application/json' } }), 200);
  expectShape('Class', joined);
  assert.equal(joined.teacherToken, undefined);
  expectShape('Class', await json(await asTeacher('GET', ''), 200));
  for (const [key, name, source] of [['api-pupil-key-0001', 'Ada', 'WH 4 [ VW 10 RE 90 ]'], ['api-pupil-key-0002', 'Bo', 'VW 1O']]) {
    expectShape('Receipt', await json(await post(made.handIns, { pupil: key, name, code: source }), 200));
  }
  const list = await json(await asTeacher('GET', '/handins'), 200);
  expectShape('HandIns', list);
  assert.deepEqual(list.handIns.map((h) => [h.name, h.svg === null, h.mistake === null]), [['Ada', false, true], ['Bo', true, false]]);
  expectShape('Class', await json(await asTeacher('POST', '/close'), 200));
  const closed = await json(await post(made.handIns, { pupil: 'api-pupil-key-0003', name: 'Cy', code: 'VW 1' }), 409);
  expectShape('Error', closed);
  assert.equal(closed.error.code, 'class_closed');
  expectShape('Class', await json(await asTeacher('POST', '/reopen'), 200));
  const wrong = await json(await fetch(`${service.origin}/classes/${made.id}/handins`,
    { headers: { Accept: 'application/json', Authorization: 'Bearer 00000000000000000000000000000000' } }), 403);
  expectShape('Error', wrong);
  const crossSite = await json(await post(made.handIns, { pupil: 'api-pupil-key-0004', name: 'Di', code: 'VW 1' },
    { Origin: 'http://elsewhere.example' }), 403);
  expectShape('Error', crossSite);
  expectShape('Deleted', await json(await asTeacher('DELETE', ''), 200));
  const gone = await json(await fetch(`${service.origin}/join/${made.joinCode}`, { headers: { Accept: 'application/json' } }), 410);
  expectShape('Error', gone);
  assert.equal(gone.error.code, 'class_deleted');
});
