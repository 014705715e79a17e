// The page side of the shell's self-updater, as the update dialog uses it.
import { invoke } from "../bridge/core";
import { listen } from "../bridge/event";

export const APP_VERSION = "1.0.4";

export interface UpdateRecord {
  version: string;
  body?: string | null;
  [field: string]: unknown;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data?: unknown };

/** The offered update, or null when none is. */
export async function check(): Promise<UpdateRecord | null> {
  const answer = await invoke<UpdateRecord | null>("plugin:updater|check", {
    headers: [["X-App-Version", APP_VERSION]],
  });
  return answer ?? null;
}

/** Downloads and installs the update; progress arrives on an event of its own. */
export async function downloadAndInstall(
  update: UpdateRecord,
  onEvent: (event: DownloadEvent) => void,
): Promise<void> {
  const channel = `tavro://updater-progress/${crypto.randomUUID()}`;
  const stop = await listen<DownloadEvent>(channel, (message) => onEvent(message.payload));
  try {
    await invoke("plugin:updater|download_and_install", { update, channel });
  } finally {
    stop();
  }
}
