// Opening, deleting, importing and exporting a session touch several stores and
// the database in a fixed order; the session panel calls these. Failures of the
// awaited steps reach the caller, which logs them with its own tag.
import {
  deleteSession as deleteStoredSession,
  loadAtoms,
  loadSkiaLinks,
  saveAtoms,
  saveSession,
  saveSkiaLink,
} from "../services/database";
import { readSessionFile, writeSessionFile } from "../services/sessionFiles";
import { atoms } from "./atoms.svelte";
import { sessions } from "./sessions.svelte";
import { skia } from "./skia.svelte";

async function reloadSession(id: string): Promise<void> {
  const loaded = await loadAtoms(id);
  atoms.clearSession(id);
  atoms.addLoadedAtoms(loaded);
  skia.clearSession(id);
  await skia.loadLinks(id, new Set(loaded.map((a) => a.id)));
}

/** Makes the session active and replaces what memory holds of it by what is stored. */
export async function switchSession(id: string): Promise<void> {
  sessions.setActive(id);
  await reloadSession(id);
}

/**
 * Deletes a session everywhere. When it was the active one, the session that
 * becomes active is loaded as a switch loads it, so the canvas never shows a
 * stored session as empty.
 */
export async function removeSession(id: string): Promise<void> {
  const wasActive = sessions.activeSessionId === id;
  atoms.clearSession(id);
  skia.clearSession(id);
  sessions.deleteSession(id);
  // One transaction removes the row with its atoms and links.
  deleteStoredSession(id).catch((error) => console.error("[tavro:db] deleteSession", error));
  const next = sessions.activeSessionId;
  if (wasActive && next !== null) await reloadSession(next);
}

/** Writes what the database holds of the session to a file the user picks. */
export async function exportSession(id: string): Promise<void> {
  const record = sessions.sessions.find((s) => s.id === id);
  if (!record) return;
  const [stored, links] = await Promise.all([loadAtoms(id), loadSkiaLinks(id)]);
  await writeSessionFile(record, stored, links);
}

/** Imports a session file as a new active session; answers false when cancelled. */
export async function importSession(): Promise<boolean> {
  const contents = await readSessionFile();
  if (!contents) return false;
  sessions.addExistingSession(contents.session);
  atoms.addLoadedAtoms(contents.atoms);
  await saveSession(sessions.activeSession ?? contents.session);
  await saveAtoms(atoms.withPositions(contents.atoms));
  for (const link of contents.skiaLinks) await saveSkiaLink(link);
  await skia.loadLinks(contents.session.id, new Set(contents.atoms.map((a) => a.id)));
  return true;
}
