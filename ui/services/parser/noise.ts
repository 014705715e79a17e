// Removing filler before a text is parsed without noise: a fast pass by fixed
// patterns, and an optional model pass that keeps everything else verbatim.

import { settings } from "../../stores/settings.svelte";
import { NOISE_PARAGRAPH_PATTERNS, NOISE_PROMPT, NOISE_TAIL_PATTERNS } from "./noisePatterns";
import { callParserModel } from "../providers/parserModel";

export { NOISE_PARAGRAPH_PATTERNS, NOISE_PROMPT, NOISE_TAIL_PATTERNS } from "./noisePatterns";

/** The model the accurate pass names when the parser provider is `claude`. */
export const NOISE_MODEL = "claude-haiku-4-5-20251001";

/** The text without filler paragraphs and without one trailing filler sentence. */
export function filterNoiseFast(text: string): string {
  const kept = text.split(/\n{2,}/).filter((paragraph) => {
    const trimmed = paragraph.trim();
    return trimmed !== "" && !NOISE_PARAGRAPH_PATTERNS.some((pattern) => pattern.test(trimmed));
  });
  if (kept.length > 0) {
    let last = kept[kept.length - 1];
    for (const pattern of NOISE_TAIL_PATTERNS) last = last.replace(pattern, "").trimEnd();
    kept[kept.length - 1] = last;
  }
  return kept.join("\n\n").trim();
}

/** The text as a model cleaned it, or the given text when the pass fails or answers nothing. Never fails. */
export async function filterNoiseAccurate(text: string): Promise<string> {
  // The pass names its model only for the provider that serves it; the others
  // use their configured parser model.
  const model = settings.parserProvider === "claude" ? NOISE_MODEL : undefined;
  try {
    const cleaned = (await callParserModel(text, NOISE_PROMPT, model)).trim();
    return cleaned === "" ? text : cleaned;
  } catch (error) {
    console.warn("[noise-haiku] failed, returning original text —", messageOf(error));
    return text;
  }
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
