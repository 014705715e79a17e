// The header's commands: a new empty session, undo and redo.
import { atoms } from "../stores/atoms.svelte";
import { history } from "../stores/history.svelte";
import { startNewSession, storeSession } from "./sessionActions";
import { sessions } from "../stores/sessions.svelte";
import { NEW_SESSION_TITLE } from "../views/app/shellText";

export function newSession(): void {
  const record = startNewSession(NEW_SESSION_TITLE, { origin: "internal" });
  atoms.setActive(null);
  void storeSession(record.id, "[tavro:db] newSession");
}

async function travel(delta: number, tag: string): Promise<void> {
  // The history speaks for the session shown and for no other.
  if (history.sessionId !== sessions.activeSessionId) return;
  const snapshot = history.travel(delta);
  if (!snapshot) return;
  try {
    await atoms.applySnapshot(snapshot);
  } catch (error) {
    console.error(tag, error);
  }
}

export const undo = (): Promise<void> => travel(-1, "[undo] applySnapshot failed:");
export const redo = (): Promise<void> => travel(1, "[redo] applySnapshot failed:");
