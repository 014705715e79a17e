// The page side of the shell's self-updater (plugin "updater").

import { invoke } from "./core";
import { listen } from "./event";

/** What `check` answers when a newer release is offered. */
export interface Update {
  /** The updater's handle on this offer; pass the record back to install it. */
  rid: number;
  currentVersion: string;
  version: string;
  /** The release notes, when the release has any. */
  body: string | null;
  /** The release's publication date as the endpoint gave it. */
  date: string | null;
  target: string;
  downloadUrl: string;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export interface CheckOptions {
  /** Request headers for the update endpoint, as [name, value] pairs. */
  headers?: [string, string][];
}

/** Asks the update endpoint for a newer release; null when none is offered. */
export function check(options: CheckOptions = {}): Promise<Update | null> {
  return invoke<Update | null>("plugin:updater|check", { headers: options.headers ?? [] });
}

let channels = 0;

/**
 * Downloads the offered package, has its signature verified and replaces the
 * running application image with it; `onEvent` sees the download's progress.
 * Resolves once installed; the program is not restarted.
 */
export async function downloadAndInstall(
  update: Update,
  onEvent: (event: DownloadEvent) => void,
): Promise<void> {
  channels += 1;
  const channel = `tavro://updater/download/${channels}`;
  const unlisten = await listen<DownloadEvent>(channel, (event) => onEvent(event.payload));
  try {
    await invoke<null>("plugin:updater|download_and_install", { update: update.rid, channel });
  } finally {
    unlisten();
  }
}
