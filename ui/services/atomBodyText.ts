// The text that stands for an atom's body. An answer split by its headings (and a
// page split by its structure) keeps its text in `raw_content` and leaves the
// body empty; shown or sent as the body, that text is plain: tags stripped.
import { stripHtml } from "./parser/htmlText";
import type { Atom } from "./types";

const TAG = /<\/?[a-z][^>]*>/i;

/** The source text without mark-up; a text without tags keeps its line breaks. */
export function plainSourceText(raw: string): string {
  return TAG.test(raw) ? stripHtml(raw) : raw.trim();
}

/** The body, or the plain source text where the body is empty. */
export function atomBodyText(atom: Pick<Atom, "body" | "raw_content">): string {
  if (atom.body) return atom.body;
  return atom.raw_content ? plainSourceText(atom.raw_content) : "";
}
