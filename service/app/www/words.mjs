// The page script's words in the page's language. The service puts the
// catalog into the page (<script type="application/json" id="page-words">),
// made when it is built from the same po/LANG.po as its own words; the
// English source strings stand in the scripts, marked t('…') and
// tn('one', 'other', n) for xgettext. A message is one sentence with
// numbered places, "{1}", filled with the arguments after it: numbers are
// written with the language's decimal mark, which the service names.

const english = { language: 'en', plural: 'n != 1', words: {} };

// The form index a count takes, by a catalog's Plural-Forms expression:
// C's operators over n (?:, ||, &&, comparisons, + - * / %, !, brackets).
// The page may not evaluate text as code, so it is read here.
export function pluralRule(expression) {
  const text = String(expression);
  const tokens = text.match(/\d+|n|&&|\|\||[<>!=]=|[-+*/%<>!?:()]/g) || [];
  // Anything else in it (a letter, a stray sign) makes it no rule.
  const other = tokens.join('').length !== text.replace(/\s+/g, '').length;
  let at = 0;
  const peek = () => tokens[at];
  const take = (token) => (tokens[at] === token ? (at++, true) : false);
  const binary = (next, operators) => () => {
    let left = next();
    for (;;) {
      const op = peek();
      if (!operators[op]) return left;
      at++;
      const first = left, second = next(), apply = operators[op];
      left = (count) => apply(first(count), second(count));
    }
  };
  const primary = () => {
    const token = tokens[at++];
    if (token === 'n') return (count) => count;
    if (token === '(') {
      const inner = choice();
      if (!take(')')) throw new Error('a bracket is not closed');
      return inner;
    }
    if (token === '!') {
      const operand = primary();
      return (count) => (operand(count) ? 0 : 1);
    }
    if (/^\d+$/.test(token || '')) return () => Number(token);
    throw new Error(`unexpected ${token}`);
  };
  const b = (test) => (test ? 1 : 0);
  const product = binary(primary, {
    '*': (x, y) => x * y, '/': (x, y) => (y ? Math.floor(x / y) : 0), '%': (x, y) => (y ? x % y : 0),
  });
  const sum = binary(product, { '+': (x, y) => x + y, '-': (x, y) => x - y });
  const order = binary(sum, {
    '<': (x, y) => b(x < y), '<=': (x, y) => b(x <= y), '>': (x, y) => b(x > y), '>=': (x, y) => b(x >= y),
  });
  const equality = binary(order, { '==': (x, y) => b(x === y), '!=': (x, y) => b(x !== y) });
  const and = binary(equality, { '&&': (x, y) => b(x && y) });
  const or = binary(and, { '||': (x, y) => b(x || y) });
  function choice() {
    const test = or();
    if (!take('?')) return test;
    const yes = choice();
    if (!take(':')) throw new Error('a ? lacks its :');
    const no = choice();
    return (count) => (test(count) ? yes(count) : no(count));
  }
  try {
    if (other) throw new Error('not a plural rule');
    const rule = choice();
    if (at !== tokens.length) throw new Error('text after the expression');
    return rule;
  } catch (error) {
    return (count) => (count === 1 ? 0 : 1);
  }
}

// `pattern` with "{N}" replaced by the N-th argument; a place without its
// argument stays as it is written.
export function fillPlaces(pattern, values) {
  return pattern.replace(/\{([1-9]\d{0,2})\}/g, (place, number) =>
    (Number(number) <= values.length ? values[Number(number) - 1] : place));
}

// The words of `catalog` (as page_catalog writes it), with `decimalMark`.
export function makeWords(catalog = english, decimalMark = '.') {
  const words = catalog.words || {};
  const formOf = pluralRule(catalog.plural || 'n != 1');
  const number = (value) => (Number.isInteger(value) ? String(value) : String(value).replace('.', decimalMark));
  const shown = (values) => values.map((value) => (typeof value === 'number' ? number(value) : String(value)));
  const t = (text, ...values) => {
    const found = words[text];
    return fillPlaces(typeof found === 'string' && found ? found : text, shown(values));
  };
  const tn = (one, other, count, ...values) => {
    const forms = words[one];
    const form = formOf(count);
    let pattern = form === 0 ? one : other;
    if (Array.isArray(forms) && forms[form]) pattern = forms[form];
    return fillPlaces(pattern, shown(values));
  };
  return { language: catalog.language || 'en', decimalMark, t, tn, number };
}

function pageWords() {
  const element = typeof document === 'undefined' ? null : document.getElementById('page-words');
  if (!element) return makeWords();
  try {
    return makeWords(JSON.parse(element.textContent), element.dataset.decimalMark || '.');
  } catch (error) {
    return makeWords();
  }
}

export const words = pageWords();
export const { t, tn } = words;
