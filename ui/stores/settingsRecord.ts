// The settings record kept under `tavro_settings`: its sixteen fields in their
// written order, their defaults, and how a stored text is read back.

import type { KeyAccount } from "../services/storage/secrets";
import { KEY_ACCOUNTS } from "../services/storage/secrets";

export const SETTINGS_STORAGE_KEY = "tavro_settings";

export interface SettingsRecord {
  defaultModel: string;
  tokenBudget: number;
  noiseDefault: boolean;
  accurateNoise: boolean;
  parserProvider: string;
  parserModel: string;
  parserMode: string;
  claudeChatModel: string;
  gptChatModel: string;
  geminiChatModel: string;
  ollamaChatModel: string;
  forceTouch: boolean;
  showButtonLabels: boolean;
  syntacticDeep: boolean;
  showMedia: boolean;
  previewDescription: boolean;
}

export const SETTINGS_DEFAULTS: Readonly<SettingsRecord> = Object.freeze({
  defaultModel: "claude",
  tokenBudget: 100000,
  noiseDefault: true,
  accurateNoise: false,
  parserProvider: "claude",
  parserModel: "claude-haiku-4-5-20251001",
  parserMode: "manual",
  claudeChatModel: "claude-sonnet-4-20250514",
  gptChatModel: "gpt-4o-mini",
  geminiChatModel: "gemini-2.0-flash",
  ollamaChatModel: "qwen3:4b",
  forceTouch: false,
  showButtonLabels: true,
  syntacticDeep: false,
  showMedia: false,
  previewDescription: true,
});

/** The field names in the order in which `save()` writes them. */
export const SETTINGS_FIELDS = Object.keys(SETTINGS_DEFAULTS) as (keyof SettingsRecord)[];

/** The stored object, or null when the item is absent, empty, not JSON or not an object. */
export function parseStoredSettings(text: string | null): Record<string, unknown> | null {
  if (!text) return null;
  try {
    const value: unknown = JSON.parse(text);
    return value !== null && typeof value === "object" && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

/** The stored members laid over the defaults, taken as they are; unknown members ignored. */
export function mergeSettings(stored: Record<string, unknown> | null): SettingsRecord {
  const record = { ...SETTINGS_DEFAULTS } as Record<string, unknown>;
  if (stored) {
    for (const field of SETTINGS_FIELDS) {
      if (Object.hasOwn(stored, field)) record[field] = stored[field];
    }
  }
  return record as unknown as SettingsRecord;
}

/** Non-empty API keys that an older version kept inside the record. */
export function legacyKeysOf(
  stored: Record<string, unknown> | null,
): Partial<Record<KeyAccount, string>> {
  const keys: Partial<Record<KeyAccount, string>> = {};
  if (!stored) return keys;
  for (const account of KEY_ACCOUNTS) {
    const value = stored[account];
    if (typeof value === "string" && value !== "") keys[account] = value;
  }
  return keys;
}
