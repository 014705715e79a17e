// The key bridge: the three API keys live in the desktop's secret store and are
// reached only through the application's own secret commands.

import { invoke } from "../../bridge/core";

/** Secret-store accounts of the API keys, in their fixed order. */
export const KEY_ACCOUNTS = ["anthropicKey", "openaiKey", "googleKey"] as const;
export type KeyAccount = (typeof KEY_ACCOUNTS)[number];

// The bridge rejects with the command's bare error text; callers read `.message`.
function asError(reason: unknown): Error {
  return reason instanceof Error ? reason : new Error(String(reason));
}

/** The text kept for the account, or null when it holds nothing. */
export async function getSecret(key: string): Promise<string | null> {
  try {
    const value = await invoke<string | null>("get_secret", { key });
    return typeof value === "string" ? value : null;
  } catch (reason) {
    throw asError(reason);
  }
}

export async function setSecret(key: string, value: string): Promise<void> {
  try {
    await invoke("set_secret", { key, value });
  } catch (reason) {
    throw asError(reason);
  }
}

export async function deleteSecret(key: string): Promise<void> {
  try {
    await invoke("delete_secret", { key });
  } catch (reason) {
    throw asError(reason);
  }
}
