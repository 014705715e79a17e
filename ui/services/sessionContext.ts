// The session context: every atom of a session as one text for a model, and a
// rough token estimate (one token per four UTF-16 code units).
import { atomBodyText } from "./atomBodyText";
import type { Atom } from "./types";

export function buildSessionContext(
  atoms: readonly Pick<Atom, "title" | "body" | "raw_content">[],
): string {
  return atoms.map((atom) => `[ATOM: ${atom.title}]\n${atomBodyText(atom)}`).join("\n\n");
}

export function estimateSessionTokens(context: string, extra: string): number {
  return Math.ceil((context.length + extra.length) / 4);
}
