// A question about a session, answered by a chat model with the session's atoms
// as its only context. The caller counts the usage.
import { chatProviders } from "./providers/chatProviders";
import type { ChatReply, ProviderId } from "./types";

export const ANALYZE_PROMPT =
  "You are analyzing a set of notes (atoms) extracted from a session. Answer the question using only the provided atoms as context. Be direct and concise. Skip filler openers and closing remarks.";

export function analysisMessage(context: string, question: string): string {
  return `${context}\n\nDomanda: ${question.trim()}`;
}

export function analyzeSession(
  provider: ProviderId,
  context: string,
  question: string,
): Promise<ChatReply> {
  return chatProviders[provider].send(
    [{ role: "user", content: analysisMessage(context, question) }],
    ANALYZE_PROMPT,
  );
}
