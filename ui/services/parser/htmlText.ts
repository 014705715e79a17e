// The plain text of a piece of HTML, as the parser sees it: tags become
// spaces, five entities are decoded ("&amp;" first, so "&amp;lt;" ends as
// "<"), white space collapses to single spaces and the ends are trimmed.
//
// Written as one scan rather than a chain of regular expressions: it runs over
// every section of whole web pages, and the chain allocated a copy per step.

const DECODED: Record<string, string> = { "lt;": "<", "gt;": ">", "apos;": "'", "quot;": '"' };
const ENTITY_TAILS = ["lt;", "gt;", "apos;", "quot;"];

// The white space of regular expressions' "\s".
function isSpace(code: number): boolean {
  if (code <= 32) return code === 32 || (code >= 9 && code <= 13);
  if (code < 160) return false;
  return (
    code === 160 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

const NO_CLOSE = -2;

/**
 * Where the tag opening at `start` ends (its ">"), or -1 when "<" opens no tag
 * there. `close` remembers the next ">" for every "<" before it, so a text full
 * of "<" is still scanned once.
 */
function tagEnd(html: string, start: number, close: { at: number }): number {
  if (close.at !== NO_CLOSE && close.at <= start) {
    close.at = html.indexOf(">", start + 1);
    if (close.at === -1) close.at = NO_CLOSE;
  }
  // A tag needs at least one character between its brackets.
  return close.at > start + 1 ? close.at : -1;
}

function entityTail(html: string, at: number): string | undefined {
  for (const tail of ENTITY_TAILS) if (html.startsWith(tail, at)) return tail;
  return undefined;
}

/** The text without tags, five entities decoded (&amp; first), white space collapsed. */
export function stripHtml(html: string): string {
  const parts: string[] = [];
  let pendingSpace = false;
  let runStart = 0;
  const close = { at: -1 };
  const emit = (text: string) => {
    if (pendingSpace && parts.length > 0) parts.push(" ");
    pendingSpace = false;
    parts.push(text);
  };
  const flush = (end: number) => {
    if (end > runStart) emit(html.slice(runStart, end));
  };

  let i = 0;
  while (i < html.length) {
    const code = html.charCodeAt(i);
    if (code === 60 /* < */) {
      const end = tagEnd(html, i, close);
      if (end !== -1) {
        flush(i);
        pendingSpace = true;
        i = runStart = end + 1;
        continue;
      }
    } else if (isSpace(code)) {
      // A lone space between two words stays in the run: a whole page would
      // otherwise become one part per word.
      if (code === 32 && i > runStart && i + 1 < html.length) {
        const next = html.charCodeAt(i + 1);
        if (next !== 60 /* < */ && !isSpace(next)) {
          i++;
          continue;
        }
      }
      flush(i);
      pendingSpace = true;
      i++;
      while (i < html.length && isSpace(html.charCodeAt(i))) i++;
      runStart = i;
      continue;
    } else if (code === 38 /* & */) {
      let decoded: string | undefined;
      let length = 0;
      if (html.startsWith("&amp;", i)) {
        const tail = entityTail(html, i + 5);
        decoded = tail ? DECODED[tail] : "&";
        length = 5 + (tail?.length ?? 0);
      } else {
        const tail = entityTail(html, i + 1);
        if (tail) {
          decoded = DECODED[tail];
          length = 1 + tail.length;
        }
      }
      if (decoded !== undefined) {
        flush(i);
        emit(decoded);
        i = runStart = i + length;
        continue;
      }
    }
    i++;
  }
  flush(html.length);
  return parts.join("");
}

/** Whether `stripHtml` would leave any text: decoded entities always do, so any character outside a tag but white space counts. */
export function hasText(html: string): boolean {
  const close = { at: -1 };
  for (let i = 0; i < html.length; i++) {
    const code = html.charCodeAt(i);
    if (code === 60) {
      const end = tagEnd(html, i, close);
      if (end === -1) return true;
      i = end;
    } else if (!isSpace(code)) {
      return true;
    }
  }
  return false;
}
