// A drawing in a link: its name and code in the address's fragment, which
// browsers never send to the server. `#name=…&code=…`: the name percent-
// encoded, the code as base64url of its UTF-8. Links made before names
// travelled (`#code=…`) still open.

// Bytes of code a link carries; longer code is downloaded instead.
export const MOST_SHARED_BYTES = 4096;
// Characters of a link a QR code is made of: a QR code holds about 2.9 KB,
// but one that dense is hard for a phone to read from a beamer.
export const MOST_QR_CHARACTERS = 1000;

export function toBase64Url(text) {
  let binary = '';
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// The text, or null where it is not base64url of UTF-8.
export function fromBase64Url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  try {
    const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch (error) {
    return null;
  }
}

export function codeFitsLink(code) {
  return new TextEncoder().encode(code).length <= MOST_SHARED_BYTES;
}

// The link to `base` (the page's address without a fragment) that opens
// the drawing; the name is left out when there is none.
export function shareLink(base, name, code) {
  const named = name.trim() ? `name=${encodeURIComponent(name.trim())}&` : '';
  return `${base}#${named}code=${toBase64Url(code)}`;
}

// { name, code } from a fragment ("#…"), or null when it holds no drawing.
export function readShareLink(hash) {
  if (!/^#(?:name=[^&]*&)?code=[A-Za-z0-9_-]*$/.test(hash)) return null;
  const fields = new URLSearchParams(hash.slice(1));
  const code = fromBase64Url(fields.get('code'));
  if (code === null) return null;
  return { name: fields.get('name') || '', code };
}

export function linkFitsQr(link) {
  return link.length <= MOST_QR_CHARACTERS;
}
