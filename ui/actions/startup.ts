// The steps of the start-up sequence that load data: the first session with its
// atoms and links, and the listener of pages handed over by the extension.
import { tick } from "svelte";
import { listen, type UnlistenFn } from "../bridge/event";
import { loadAtoms, loadSessions, seedDemoSession } from "../services/storage/database";
import type { ExtractPayload } from "../services/types";
import { showLoaded } from "./sessionActions";
import { sessions } from "../stores/sessions.svelte";
import { settings } from "../stores/settings.svelte";
import { skia } from "../stores/skia.svelte";
import type { AppValues } from "../views/app/appValues";

export const EXTRACT_EVENT = "tavro://extract";
/** Set at the first frame painted with the first session's atoms; the start-up benchmark reads it. */
export const FIRST_SESSION_SHOWN = "first-session-shown";

/** The settings that act only at start-up. */
export function applyStartSettings(values: AppValues): void {
  values.includeNoise = settings.noiseDefault;
  sessions.activeModel = settings.defaultModel as typeof sessions.activeModel;
  sessions.tokenBudget = settings.tokenBudget;
}

/** Opens the database, seeds the demonstration and activates the first session. Throws. */
export async function loadFirstSession(): Promise<void> {
  await seedDemoSession();
  const list = await loadSessions();
  sessions.sessions = list;
  const first = list[0];
  if (!first) return;
  sessions.setActive(first.id);
  const loaded = await loadAtoms(first.id);
  showLoaded(first.id, loaded);
  await skia.loadLinks(first.id, new Set(loaded.map((a) => a.id)));
}

/**
 * Marks FIRST_SESSION_SHOWN once the views have drawn the loaded atoms and the
 * frame holding them is painted: a frame callback runs before its frame is
 * painted, so the second one runs after the first is on screen. A view torn
 * down meanwhile (`live` false) marks nothing.
 */
export async function markFirstSessionShown(live: () => boolean): Promise<void> {
  await tick();
  await new Promise((painted) => requestAnimationFrame(() => requestAnimationFrame(painted)));
  if (live()) performance.mark(FIRST_SESSION_SHOWN);
}

// A hidden window paints no frames; start-up goes on after this long.
const FIRST_FRAME_WAIT_MS = 250;

/** Waits for the first frame to be shown, but never longer than a hidden window would hold start-up. */
export function untilShownOrBriefly(shown: Promise<void>): Promise<void> {
  return Promise.race([
    shown,
    new Promise<void>((later) => setTimeout(later, FIRST_FRAME_WAIT_MS)),
  ]);
}

/** Listens for pages; answers the function that stops it, or null when that failed. */
export async function listenForPages(
  onPage: (page: ExtractPayload) => void,
): Promise<UnlistenFn | null> {
  try {
    return await listen<ExtractPayload>(EXTRACT_EVENT, (event) => onPage(event.payload));
  } catch {
    return null;
  }
}
