// The atom parser: a chat answer or a page's HTML becomes a root atom with the
// atoms of its first level of sections, split as the parser mode says.

import { settings } from "../../stores/settings.svelte";
import { buildAtomTree, newAtom } from "./newAtoms";
import { detectContentType } from "./contentType";
import { extractFirstLevelFallback } from "./decomposition";
import { splitHtmlSections, stripHtml } from "./htmlSplit";
import { filterNoiseAccurate, filterNoiseFast } from "./noise";
import { deriveRootTitle } from "./rootTitle";
import { splitChatTurns, splitMarkdownSections } from "./textSplit";
import type { Atom, ParserMode, SectionItem } from "../types";

export { buildAtomTree } from "./newAtoms";
export { detectContentType } from "./contentType";
export { splitHtmlBlocks, splitHtmlSections, stripHtml } from "./htmlSplit";
export { deriveRootTitle, FILLER_OPENERS } from "./rootTitle";
export { splitChatTurns, splitMarkdownSections } from "./textSplit";

async function sectionItems(
  text: string,
  mode: string,
  deep: boolean,
): Promise<SectionItem[] | null> {
  switch (mode as ParserMode) {
    case "ai":
      return splitMarkdownSections(text);
    case "syntactic":
      switch (detectContentType(text)) {
        case "html":
          return splitHtmlSections(text, deep);
        case "chat":
          return splitChatTurns(text);
        case "markdown":
          return splitMarkdownSections(text);
        case "text":
          return null;
      }
      return null;
    case "semantic":
      return extractFirstLevelFallback(text, "semantic");
    default:
      return null;
  }
}

/** The atoms of a new tree for `text`: the root first, then its section atoms. Stores nothing. */
export async function parseContent(
  text: string,
  sessionId: string,
  fallbackTitle: string,
  includeNoise: boolean,
): Promise<Atom[]> {
  const { parserMode: mode, accurateNoise, syntacticDeep } = settings;
  if (!includeNoise) {
    text = filterNoiseFast(text);
    if (accurateNoise) text = await filterNoiseAccurate(text);
  }
  if (mode === "semantic" && detectContentType(text) === "html") text = stripHtml(text);

  const root = newAtom({
    title: mode === "syntactic" ? fallbackTitle : deriveRootTitle(text, fallbackTitle),
    body: "",
    parent_id: null,
    session_id: sessionId,
    depth: 0,
    raw_content: text,
    children_parsed: false,
  });
  const items = await sectionItems(text, mode, syntacticDeep);
  if (!items || items.length === 0) {
    root.unstructured = true;
    return [root];
  }
  const children = buildAtomTree(items, sessionId, root.id);
  root.children_parsed = true;
  return [root, ...children];
}
