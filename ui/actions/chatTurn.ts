// One chat turn: the prompt goes to the active chat provider with the session's
// earlier messages, and the answer becomes a root atom with its section atoms.
import { DEMO_SESSION_ID } from "../services/storage/database";
import { logFailure } from "../services/logFailure";
import { parseContent } from "../services/parser/parser";
import { chatProviders, type ChatProvider } from "../services/providers/chatProviders";
import type { Atom, ChatMessage, ParserMode, ProviderId } from "../services/types";
import { atoms } from "../stores/atoms.svelte";
import { startNewSession, storeSession } from "./sessionActions";
import { sessions } from "../stores/sessions.svelte";
import { settings } from "../stores/settings.svelte";
import { usage } from "../stores/usage.svelte";
import {
  CHAT_FALLBACK_TITLE_LENGTH,
  firstUnits,
  NEW_SESSION_TITLE,
  SESSION_TITLE_LENGTH,
} from "../views/app/shellText";

export const CHAT_SYSTEM_PROMPT =
  "You are a helpful assistant. Be direct and informative. Structure your response with ## for main sections and - for bullet points when listing items. Keep section titles under 60 characters. Skip filler openers and closing remarks.";

export type ChatProviders = Readonly<Record<ProviderId, ChatProvider>>;

function errorAtom(sessionId: string, failure: unknown): Atom {
  return {
    id: crypto.randomUUID(),
    title: "Error",
    body: failure instanceof Error ? failure.message : String(failure),
    parent_id: null,
    session_id: sessionId,
    timestamp: Date.now(),
    noise: false,
    depth: 0,
    raw_content: "",
    children_parsed: false,
  };
}

/**
 * The session the turn works on: the active one, or a new one named after the
 * prompt. The demonstration session is seeded afresh at every start, so a turn
 * started in it gets a session of its own, or its answer would be gone after a
 * restart.
 */
function turnSession(prompt: string): string {
  const title = firstUnits(prompt, SESSION_TITLE_LENGTH);
  let session = sessions.activeSession;
  if (!session || session.id === DEMO_SESSION_ID) {
    session = startNewSession(title, {
      origin: "internal",
      query: prompt,
      parserMode: settings.parserMode as ParserMode,
    });
  }
  if (session.title === NEW_SESSION_TITLE) sessions.renameSession(session.id, title);
  return session.id;
}

/**
 * Runs a turn for an already trimmed, non-empty prompt. A failure of the model
 * call or the parse leaves an "Error" card and stores nothing; storage failures
 * are logged. Resolves once the atoms' save has been started.
 */
export async function runChatTurn(
  prompt: string,
  includeNoise: boolean,
  providers: ChatProviders = chatProviders,
): Promise<void> {
  const sessionId = turnSession(prompt);
  const earlier = [...sessions.getMessages(sessionId)];
  const message: ChatMessage = { role: "user", content: prompt };
  sessions.appendMessage(sessionId, message);

  let parsed: Atom[];
  try {
    const { text, usage: used } = await providers[sessions.activeModel].send(
      [...earlier, message],
      CHAT_SYSTEM_PROMPT,
    );
    usage.addChatUsage(used.inputTokens, used.outputTokens);
    sessions.appendMessage(sessionId, { role: "assistant", content: text });
    sessions.updateTokenCount(sessionId, used.inputTokens + used.outputTokens);
    if (settings.parserMode !== "ai") {
      settings.parserMode = "ai";
      settings.save();
    }
    parsed = await parseContent(
      text,
      sessionId,
      firstUnits(prompt, CHAT_FALLBACK_TITLE_LENGTH),
      includeNoise,
    );
  } catch (failure) {
    const error = errorAtom(sessionId, failure);
    atoms.addAtoms([error]);
    atoms.reveal(error.id);
    return;
  }

  const root = parsed.find((a) => a.parent_id == null);
  if (root) sessions.setSubtitle(sessionId, root.title);
  // The session row goes first: the atoms' save, queued after it, needs it.
  void storeSession(sessionId);
  atoms.addAtomsAsStep(sessionId, parsed).catch(logFailure("[tavro:db] saveAtoms"));
  // Placed below the cards already there, the answer may be out of view.
  if (root) atoms.reveal(root.id);
}
