// Rule-based expansions: an atom cut into children by the structure of its own
// source text, without a model. Immediate; they cannot fail.

import { buildAtomTree, newAtom } from "./newAtoms";
import { detectContentType } from "./contentType";
import { splitHtmlSections, stripHtml } from "./htmlSplit";
import { firstUnits } from "../textCut";
import { splitMarkdownSections } from "./textSplit";
import type { Atom, SectionItem } from "../types";

const TITLE_LIMIT = 60;

function cutTitle(text: string): string {
  return firstUnits(text, TITLE_LIMIT);
}

function headingItems(text: string, level: number): SectionItem[] {
  const cut = new RegExp(`^(?=#{${level}}\\s)`, "m");
  if (!cut.test(text)) return [];
  const opens = new RegExp(`^#{${level}}\\s`);
  return text
    .split(cut)
    .map((piece) => piece.trim())
    .filter((piece) => opens.test(piece))
    .map((piece) => {
      const heading = /^#{2,6}\s+(.+)/.exec(piece);
      const title = heading ? heading[1].trim() : piece.split("\n")[0].trim();
      return { title: cutTitle(title), raw_content: piece };
    });
}

function bulletItems(text: string): SectionItem[] {
  const bullet = /^[ \t]*[-*+]\s+/;
  return text
    .split("\n")
    .filter((line) => bullet.test(line))
    .map((line) => {
      const item = line.replace(bullet, "").trim();
      const labelled = /^\*{1,2}([^*:]+)\*{1,2}:?\s*(.*)/.exec(item);
      if (!labelled) return { title: cutTitle(item), raw_content: item };
      return { title: cutTitle(labelled[1].trim()), raw_content: labelled[2].trim() || item };
    });
}

/** Children by the Markdown headings below the atom's own level, else by its bullet lines; possibly none. */
export function expandMarkdownAtom(atom: Atom, sessionId: string): Atom[] {
  const text = atom.raw_content;
  const own = /^(#{2,5})\s/.exec(text);
  const ownLevel = own ? own[1].length : 1;
  for (let level = Math.min(ownLevel + 1, 6); level <= 6; level++) {
    const items = headingItems(text, level);
    if (items.length > 0) return buildAtomTree(items, sessionId, atom.id, atom.depth + 1);
  }
  return buildAtomTree(bulletItems(text), sessionId, atom.id, atom.depth + 1);
}

/**
 * Children by the HTML sections and blocks (or Markdown sections) of the atom's
 * text; never empty. The first child may stand for the whole text again.
 */
export function expandHtmlAtom(atom: Atom, sessionId: string): Atom[] {
  const text = atom.raw_content;
  let items: SectionItem[] = [];
  switch (detectContentType(text)) {
    case "html":
      items = splitHtmlSections(text, true);
      break;
    case "markdown":
      items = splitMarkdownSections(text);
      break;
    case "chat":
    case "text":
      break;
  }
  if (items.length > 0) return buildAtomTree(items, sessionId, atom.id, atom.depth + 1);
  return [
    newAtom({
      title: atom.title,
      body: stripHtml(text).trim() || text,
      parent_id: atom.id,
      session_id: sessionId,
      depth: atom.depth + 1,
      raw_content: text,
      children_parsed: false,
    }),
  ];
}
