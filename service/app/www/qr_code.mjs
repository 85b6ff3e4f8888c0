// A QR code of a link, made with the system's QR code generator (a
// classic script whose global is `qrcode`; the page loads it from
// /qrcode/ when the service has it). The text goes in as UTF-8: the
// generator's default keeps only each character's low byte.

// { size, path }: the code's modules across, and an SVG path drawing its
// dark modules in a square of `size` units (the quiet zone is the
// caller's); null without the generator or for text too long to hold.
export function qrModules(text, generator) {
  if (typeof generator !== 'function' || !generator.stringToBytesFuncs) return null;
  const utf8 = generator.stringToBytesFuncs['UTF-8'];
  if (!utf8) return null;
  generator.stringToBytes = utf8;
  const code = generator(0, 'M');
  try {
    code.addData(text, 'Byte');
    code.make();
  } catch (error) {
    return null; // more than the largest code holds
  }
  const size = code.getModuleCount();
  let path = '';
  for (let row = 0; row < size; row++) {
    // A run of dark modules is one rectangle.
    for (let column = 0; column < size; column++) {
      if (!code.isDark(row, column)) continue;
      let end = column;
      while (end + 1 < size && code.isDark(row, end + 1)) end++;
      path += `M${column} ${row}h${end - column + 1}v1h${-(end - column + 1)}z`;
      column = end;
    }
  }
  return { size, path };
}

const SVG = 'http://www.w3.org/2000/svg';

// An <svg> of the code with a quiet zone of four modules, black on white
// whatever the page's colours, labelled `label`.
export function qrSvg(document, modules, label) {
  const svg = document.createElementNS(SVG, 'svg');
  const side = modules.size + 8;
  svg.setAttribute('viewBox', `-4 -4 ${side} ${side}`);
  svg.setAttribute('role', 'img');
  svg.setAttribute('aria-label', label);
  svg.setAttribute('shape-rendering', 'crispEdges');
  const paper = document.createElementNS(SVG, 'rect');
  for (const [name, value] of [['x', -4], ['y', -4], ['width', side], ['height', side], ['fill', '#fff']])
    paper.setAttribute(name, String(value));
  const dark = document.createElementNS(SVG, 'path');
  dark.setAttribute('d', modules.path);
  dark.setAttribute('fill', '#000');
  svg.append(paper, dark);
  return svg;
}
