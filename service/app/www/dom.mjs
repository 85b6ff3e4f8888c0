// What the page modules build their elements with, and the browser's
// local storage, which a browser that keeps nothing refuses.

// A `tag` element with `attributes` and, when given, `text`.
export function made(tag, attributes = {}, text = '') {
  const element = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, value);
  if (text) element.textContent = text;
  return element;
}

// localStorage, or null where reading it throws.
export function storageOrNull() {
  try {
    return window.localStorage;
  } catch (error) {
    return null;
  }
}

// The keys `storage` holds, or none where reading them throws.
export function storedKeys(storage) {
  const found = [];
  try {
    for (let i = 0; i < storage.length; i++) found.push(storage.key(i));
  } catch (error) {
    return [];
  }
  return found.filter((key) => key !== null);
}
