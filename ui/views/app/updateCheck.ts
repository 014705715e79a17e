// The update check as the shell runs it at start-up, over the updater's page side.
import {
  check as checkForUpdate,
  downloadAndInstall as installUpdate,
  type DownloadEvent,
  type Update,
} from "../../bridge/updater";

export const APP_VERSION = "1.0.4";

export type UpdateRecord = Update;
export type { DownloadEvent };

/** The offered update, or null when none is. */
export function check(): Promise<UpdateRecord | null> {
  return checkForUpdate({ headers: [["X-App-Version", APP_VERSION]] });
}

/** Downloads and installs the update; progress arrives on an event of its own. */
export function downloadAndInstall(
  update: UpdateRecord,
  onEvent: (event: DownloadEvent) => void,
): Promise<void> {
  return installUpdate(update, onEvent);
}
