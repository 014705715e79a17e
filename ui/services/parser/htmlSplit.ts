// Splitting HTML by its headings and, in deep mode, by its blocks. The blocks
// are found by the browser's inert DOMParser: the parsed document has no
// browsing context, so its scripts and event handlers never run, and nothing
// is inserted into the live page.

import { hasText, stripHtml } from "./htmlText";
import type { SectionItem } from "../types";

export { stripHtml } from "./htmlText";

const HEADING_START = /(?=<h[1-6][\s>])/i;
const HEADING_ELEMENT = /<h([1-6])[^>]*>([\s\S]*?)<\/h[1-6]>/i;

/** One item per heading and one for the text before the first; in deep mode each followed by its blocks. */
export function splitHtmlSections(html: string, deep = false): SectionItem[] {
  const items: SectionItem[] = [];
  // Position of the latest item per heading level 1 to 6.
  const latest: (number | undefined)[] = [];
  for (const piece of html.split(HEADING_START)) {
    const trimmed = piece.trim();
    if (trimmed === "" || !hasText(trimmed)) continue;
    const heading = HEADING_ELEMENT.exec(piece);
    const position = items.length;
    if (!heading) {
      items.push({ title: "Introduction", raw_content: trimmed });
    } else {
      const level = Number(heading[1]);
      let parent: number | undefined;
      for (let above = level - 1; above >= 1 && parent === undefined; above--)
        parent = latest[above];
      for (let deeper = level; deeper <= 6; deeper++) latest[deeper] = undefined;
      latest[level] = position;
      const item: SectionItem = { title: stripHtml(heading[2]), raw_content: trimmed };
      if (parent !== undefined) item.parent_index = parent;
      items.push(item);
    }
    if (deep) items.push(...splitHtmlBlocks(piece, position));
  }
  return items;
}

// Longer than this many UTF-16 units, a block's text becomes an item.
const MIN_BLOCK_TEXT = 3;

/** One item per list item, paragraph, quotation or preformatted block of a section, under `parentIndex`. */
export function splitHtmlBlocks(html: string, parentIndex: number): SectionItem[] {
  const rest = html.replace(/<h[1-6][^>]*>[\s\S]*?<\/h[1-6]>/i, "").trim();
  if (rest === "") return [];
  const document = new DOMParser().parseFromString(rest, "text/html");
  const items: SectionItem[] = [];
  const add = (element: Element) => {
    const text = (element.textContent ?? "").trim();
    if (text.length > MIN_BLOCK_TEXT)
      items.push({ title: text, raw_content: text, parent_index: parentIndex });
  };
  const visit = (element: Element) => {
    switch (element.localName) {
      case "ul":
      case "ol":
        for (const child of element.children) if (child.localName === "li") add(child);
        return;
      case "p":
      case "blockquote":
      case "pre":
        add(element);
        return;
      default:
        for (const child of element.children) visit(child);
    }
  };
  if (document.body) for (const child of document.body.children) visit(child);
  return items;
}
