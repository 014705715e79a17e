// Cuts by UTF-16 code units that keep whole characters: a cut that would end in
// the first half of a surrogate pair ends before the pair. Half a pair is no
// text at all, and it would travel to the database as U+FFFD.

const isHighSurrogate = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;

/** The first `length` UTF-16 code units of the text, less one when they would split a pair. */
export function firstUnits(text: string, length: number): string {
  if (text.length <= length) return text;
  const end = length > 0 && isHighSurrogate(text.charCodeAt(length - 1)) ? length - 1 : length;
  return text.slice(0, Math.max(0, end));
}

/** The text cut to `length` code units (whole characters) followed by "…" when it is longer. */
export function cutWithEllipsis(text: string, length: number): string {
  return text.length > length ? `${firstUnits(text, length)}…` : text;
}
