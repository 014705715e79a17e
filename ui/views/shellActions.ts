// The header's commands: a new empty session, undo and redo.
import { saveSession } from "../services/database";
import { atoms } from "../stores/atoms.svelte";
import { history } from "../stores/history.svelte";
import { sessions } from "../stores/sessions.svelte";
import { NEW_SESSION_TITLE } from "./shellText";

export function newSession(): void {
  const record = sessions.createSession(NEW_SESSION_TITLE, { origin: "internal" });
  atoms.setActive(null);
  saveSession(record).catch((error) => console.error("[tavro:db] newSession", error));
}

async function travel(delta: number, tag: string): Promise<void> {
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
