// A page handed over by the browser extension, parsed into a session of origin
// "extension": the active session when it is still empty, else a new one.
import { saveAtoms } from "../services/storage/database";
import { logFailure } from "../services/logFailure";
import { parseContent } from "../services/parser/parser";
import type { Atom, ExtractPayload } from "../services/types";
import { atoms } from "../stores/atoms.svelte";
import { showLoaded, startNewSession, storeSession } from "./sessionActions";
import { sessions } from "../stores/sessions.svelte";
import { settings } from "../stores/settings.svelte";
import type { AppValues } from "../views/app/appValues";
import { extractFallbackTitle, extractSessionTitle } from "../views/app/shellText";

export type ImportMode = "syntactic" | "semantic";

export const SEMANTIC_NEEDS_KEY = "The semantic import needs the parser's API key.";

function sessionFor(page: ExtractPayload, mode: ImportMode): string {
  const title = extractSessionTitle(page);
  const url = page.source_url ?? null;
  const active = sessions.activeSession;
  if (active && !atoms.atoms.some((a) => a.session_id === active.id)) {
    active.title = title;
    active.origin = "extension";
    active.url = url;
    active.parserMode = mode;
    return active.id;
  }
  return startNewSession(title, { origin: "extension", url, parserMode: mode }).id;
}

/** The import chosen in the dialog, with the noise flag it settled on. */
export async function importPage(
  page: ExtractPayload,
  mode: ImportMode,
  includeNoise: boolean,
  values: AppValues,
): Promise<void> {
  values.includeNoise = includeNoise;
  settings.parserMode = mode;
  settings.save();

  const sessionId = sessionFor(page, mode);
  atoms.setActive(null);
  values.isLoading = true;
  try {
    let parsed: Atom[];
    try {
      parsed = await parseContent(page.html, sessionId, extractFallbackTitle(page), includeNoise);
    } catch (error) {
      console.error("[tavro:extract] parseContent", error);
      return;
    }
    // Brought in from outside: the history starts afresh with them, so no undo removes them.
    showLoaded(sessionId, parsed);
    const root = parsed.find((a) => a.parent_id == null);
    if (root) sessions.setSubtitle(sessionId, root.title);
    await storeSession(sessionId);
    saveAtoms(atoms.withPositions(parsed)).catch(logFailure("[tavro:db] saveAtoms"));
  } finally {
    values.isLoading = false;
  }
}
