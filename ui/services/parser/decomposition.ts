// The model passes that decide how a text falls apart into atoms: top-level
// extraction of a whole text, and decomposition of one atom into children.
// None of them lets a model failure through; each has its fall-back.

import { settings } from "../../stores/settings.svelte";
import { buildAtomTree, newAtom } from "./newAtoms";
import {
  chainPrompt,
  SEMANTIC_TOP_LEVEL_PROMPT,
  sectionPrompt,
  STRUCTURE_EXTRACTOR_PROMPT,
  TOP_LEVEL_PROMPT,
} from "./decompositionPrompts";
import { stripHtml } from "./htmlSplit";
import { buildAtomsFromModel, textOf } from "./modelAtoms";
import { cleanModelJson } from "../providers/modelJson";
import { callParserModel, TruncatedAnswerError } from "../providers/parserModel";
import { betterModels } from "../providers/providerLabels";
import type { Atom, ChainEntry, DecompositionContext, SectionItem } from "../types";

export {
  chainPrompt,
  SEMANTIC_TOP_LEVEL_PROMPT,
  sectionPrompt,
  STRUCTURE_EXTRACTOR_PROMPT,
  TOP_LEVEL_PROMPT,
} from "./decompositionPrompts";
export { buildAtomsFromModel } from "./modelAtoms";

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** The answer's JSON array, or null when the answer is not JSON or not an array. */
function readArray(answer: string): unknown[] | null {
  try {
    const value: unknown = JSON.parse(cleanModelJson(answer));
    return Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

/** The major sections of a whole text as found by the model, or null. Never fails. */
export async function extractFirstLevelFallback(
  text: string,
  mode: string,
  model?: string,
): Promise<SectionItem[] | null> {
  const prompt = mode === "semantic" ? SEMANTIC_TOP_LEVEL_PROMPT : TOP_LEVEL_PROMPT;
  try {
    const value: unknown = JSON.parse(cleanModelJson(await callParserModel(text, prompt, model)));
    if (!Array.isArray(value) || value.length === 0) return null;
    // Elements that are not objects carry no section.
    const items = value
      .filter(
        (element): element is Record<string, unknown> =>
          element !== null && typeof element === "object",
      )
      .map((element) => ({
        title: textOf(element.title),
        raw_content: textOf(element.raw_content),
      }));
    return items.length > 0 ? items : null;
  } catch (error) {
    console.error("[atom-parser] extractFirstLevelFallback failed —", messageOf(error));
    return null;
  }
}

/** The sections of an unstructured root as found by the provider's stronger model, or null. */
export async function retryWithBetterModel(root: Atom, sessionId: string): Promise<Atom[] | null> {
  const mode = settings.parserMode;
  if (mode === "manual") return null;
  const provider = settings.parserProvider;
  const model = Object.hasOwn(betterModels, provider)
    ? betterModels[provider as keyof typeof betterModels]!
    : settings.parserModel;
  const items = await extractFirstLevelFallback(root.raw_content, mode, model);
  if (!items) return null;
  return buildAtomTree(items, sessionId, root.id);
}

/** The children of an atom cut by the model, or one "Raw content" child holding its text. Never fails. */
export async function deepParseWithModel(
  atom: Atom,
  sessionId: string,
  context?: DecompositionContext,
): Promise<Atom[]> {
  const prompt =
    settings.parserMode === "semantic"
      ? sectionPrompt(atom.title, context)
      : STRUCTURE_EXTRACTOR_PROMPT;
  for (let attempt = 0; attempt < 2; attempt++) {
    let answer: string;
    try {
      answer = await callParserModel(atom.raw_content, prompt);
    } catch (error) {
      // A cut-off answer is an unreadable one and earns the second call; any
      // other failure ends the decomposition at once.
      if (error instanceof TruncatedAnswerError) continue;
      break;
    }
    const items = readArray(answer);
    if (items) return buildAtomsFromModel(items, sessionId, atom.depth + 1, atom.id);
  }
  return [
    newAtom({
      title: "Raw content",
      body: atom.raw_content,
      parent_id: atom.id,
      session_id: sessionId,
      depth: atom.depth + 1,
      raw_content: atom.raw_content,
      children_parsed: false,
    }),
  ];
}

/** The sub-concepts of an atom with its ancestors as context, or one child holding its own text. Never fails. */
export async function exploreChain(
  atom: Atom,
  chain: ChainEntry[],
  sessionId: string,
): Promise<Atom[]> {
  const text = stripHtml(atom.raw_content).trim() || atom.title;
  const prompt = chainPrompt(chain, { title: atom.title, text });
  for (let attempt = 0; attempt < 2; attempt++) {
    try {
      const items = readArray(await callParserModel(atom.raw_content, prompt));
      if (items) return buildAtomsFromModel(items, sessionId, atom.depth + 1, atom.id);
    } catch {
      // Failed like an unreadable answer: one more attempt, then the fall-back.
    }
  }
  return [
    newAtom({
      title: atom.title,
      body: text,
      parent_id: atom.id,
      session_id: sessionId,
      depth: atom.depth + 1,
      raw_content: atom.raw_content,
      children_parsed: false,
    }),
  ];
}
