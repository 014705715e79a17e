// The document synthesis: a chat model rewrites a session's atoms as one Markdown
// text in the subset the document writers read ("# ", "## ", paragraphs).
import { chatProviders } from "./providers/chatProviders";
import type { ProviderId, TokenUsage } from "./types";

export const EDITOR_PROMPT =
  "You are a technical editor. You receive a series of notes (atoms) and must produce a coherent, flowing, well-structured document. Do NOT list the atoms: synthesize the content into logical sections with titles and paragraphs. Use Markdown: # for the main title, ## for sections, plain text for the body. No lists unless explicitly requested. Write in the same language as the provided notes.";

export interface SynthesizedDocument {
  markdown: string;
  usage: TokenUsage;
}

export function synthesisMessage(context: string, instruction: string): string {
  const trimmed = instruction.trim();
  return trimmed === "" ? context : `${context}\n\nIstruzione aggiuntiva: ${trimmed}`;
}

/** The reply is taken exactly as received: the writers get what the model wrote. */
export async function synthesizeDocument(
  provider: ProviderId,
  context: string,
  instruction: string,
): Promise<SynthesizedDocument> {
  const reply = await chatProviders[provider].send(
    [{ role: "user", content: synthesisMessage(context, instruction) }],
    EDITOR_PROMPT,
  );
  return { markdown: reply.text, usage: reply.usage };
}
