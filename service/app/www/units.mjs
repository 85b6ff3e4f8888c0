// Sizes as every page writes them, by the same rule as FormatBytes() in
// the service: binary units written KB, MB and GB, one decimal below 10
// (left out when it is 0) and none above; bytes below 1 KB.
const units = [['KB', 1024], ['MB', 1024 ** 2], ['GB', 1024 ** 3]];

export function formatBytes(bytes) {
  if (bytes < 1024) return `${bytes} ${bytes === 1 ? 'byte' : 'bytes'}`;
  let unit = 0;
  while (unit + 1 < units.length && bytes >= units[unit + 1][1]) ++unit;
  const [name, size] = units[unit];
  const tenths = Math.floor((bytes * 10 + size / 2) / size);
  if (tenths < 100) return `${Math.floor(tenths / 10)}${tenths % 10 ? '.' + (tenths % 10) : ''} ${name}`;
  const whole = Math.floor((bytes + size / 2) / size);
  if (whole >= 1024 && unit + 1 < units.length) return `1 ${units[unit + 1][0]}`;
  return `${whole} ${name}`;
}
