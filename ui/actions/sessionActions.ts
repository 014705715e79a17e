// Opening, deleting, importing, exporting and storing a session touch several
// stores and the database in a fixed order; the views call these. Failures of
// the awaited steps reach the caller, which logs them with its own tag, except
// for storeSession, whose callers only ever log and go on.
import {
  deleteSession as deleteStoredSession,
  loadAtoms,
  loadSkiaLinks,
  saveImportedSession,
  saveSession,
} from "../services/storage/database";
import { logFailure } from "../services/logFailure";
import { readSessionFile, writeSessionFile } from "../services/storage/sessionFiles";
import type { Atom } from "../services/types";
import { atoms } from "../stores/atoms.svelte";
import { sessions, type NewSessionOptions } from "../stores/sessions.svelte";
import { skia } from "../stores/skia.svelte";

// The history follows the session shown: it starts afresh at once, so nothing
// done to the session left can be undone from the new one, and again from the
// state as read. What reads back as memory holds it is kept, so a session shown
// again costs the canvas only what differs.
async function reloadSession(id: string): Promise<void> {
  atoms.showSession(id);
  const loaded = await loadAtoms(id);
  atoms.replaceSession(id, loaded);
  if (sessions.activeSessionId === id) atoms.showSession(id);
  skia.clearSession(id);
  await skia.loadLinks(id, new Set(loaded.map((a) => a.id)));
}

/**
 * Atoms read or brought in for a session: the history starts afresh from them
 * when that session is still the one shown. The user may have moved on while
 * they were read; then the history stays with the session shown.
 */
export function showLoaded(id: string, loaded: readonly Atom[]): void {
  if (sessions.activeSessionId === id) atoms.showSession(id, loaded);
  else atoms.addAtoms(loaded);
}

/** A new empty session, made active and shown. */
export function startNewSession(title: string, options: NewSessionOptions = {}) {
  const record = sessions.createSession(title, options);
  atoms.showSession(record.id);
  return record;
}

/**
 * Writes the session's record as memory holds it, when memory holds it. A failed
 * write is logged under `tag` and answered as false, for a caller that must stop.
 */
export async function storeSession(id: string, tag = "[tavro:db] saveSession"): Promise<boolean> {
  const record = sessions.sessions.find((s) => s.id === id);
  if (!record) return true;
  try {
    await saveSession(record);
    return true;
  } catch (error) {
    console.error(tag, error);
    return false;
  }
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
  deleteStoredSession(id).catch(logFailure("[tavro:db] deleteSession"));
  const next = sessions.activeSessionId;
  if (!wasActive) return;
  if (next === null) atoms.showSession(null);
  else await reloadSession(next);
}

/** Writes what the database holds of the session to a file the user picks. */
export async function exportSession(id: string): Promise<void> {
  const record = sessions.sessions.find((s) => s.id === id);
  if (!record) return;
  const [stored, links] = await Promise.all([loadAtoms(id), loadSkiaLinks(id)]);
  await writeSessionFile(record, stored, links);
}

/**
 * Imports a session file as a new active session; answers false when cancelled.
 * The file is checked whole and stored in one transaction: when storing fails,
 * nothing of it is stored or kept in memory.
 */
export async function importSession(): Promise<boolean> {
  const contents = await readSessionFile();
  if (!contents) return false;
  const previous = sessions.activeSessionId;
  sessions.addExistingSession(contents.session);
  atoms.showSession(contents.session.id, contents.atoms);
  try {
    await saveImportedSession(
      sessions.activeSession ?? contents.session,
      atoms.withPositions(contents.atoms),
      contents.skiaLinks,
    );
  } catch (error) {
    atoms.clearSession(contents.session.id);
    sessions.deleteSession(contents.session.id);
    if (previous !== null) sessions.setActive(previous);
    atoms.showSession(sessions.activeSessionId);
    throw error;
  }
  await skia.loadLinks(contents.session.id, new Set(contents.atoms.map((a) => a.id)));
  return true;
}
