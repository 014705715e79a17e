// Splitting plain text: chat transcripts by speaker turn, Markdown by its
// "#" and "##" headings.

import type { SectionItem } from "../types";

/** One item per turn of a transcript ("User:", "Assistant:" and the like). */
export function splitChatTurns(text: string): SectionItem[] {
  const items: SectionItem[] = [];
  for (const raw of text.split(/^(?=(?:User|Human|Assistant|AI)\s*:)/im)) {
    const piece = raw.trim();
    if (piece === "") continue;
    const turn = /^(\w+)\s*:\s*([\s\S]*)/.exec(piece);
    if (!turn) continue;
    const said = turn[2].trim();
    if (said === "") continue;
    items.push({ title: `${turn[1]}: ${said}`, raw_content: piece });
  }
  return items;
}

/** One sibling item per "#" or "##" section; the text before the first is "Intro". */
export function splitMarkdownSections(text: string): SectionItem[] {
  const items: SectionItem[] = [];
  for (const piece of text.split(/^(?=#{1,2}\s)/m)) {
    const trimmed = piece.trim();
    if (trimmed === "") continue;
    const heading = /^#{1,2}\s+(.+)/m.exec(piece);
    items.push({ title: heading ? heading[1].trim() : "Intro", raw_content: trimmed });
  }
  return items;
}
