// Stands in for the page's catalog until the page script gets its words:
// the English source strings with their numbered places filled.
const fill = (pattern, values) =>
  pattern.replace(/\{([1-9]\d{0,2})\}/g, (place, n) => (n <= values.length ? String(values[n - 1]) : place));

export const t = (text, ...values) => fill(text, values);
export const tn = (one, other, count, ...values) => fill(count === 1 ? one : other, values);
export const words = { language: 'en', decimalMark: '.', t, tn, number: (n) => String(n) };
