// The store `settings`: the settings record (local storage, `tavro_settings`)
// and, beside it but never inside it, the three API keys of the secret store.

import { localStore, type KeyValueStore } from "../services/storage/localStore";
import {
  deleteSecret,
  getSecret,
  KEY_ACCOUNTS,
  setSecret,
  type KeyAccount,
} from "../services/storage/secrets";
import {
  legacyKeysOf,
  mergeSettings,
  parseStoredSettings,
  SETTINGS_DEFAULTS,
  SETTINGS_FIELDS,
  SETTINGS_STORAGE_KEY,
  type SettingsRecord,
} from "./settingsRecord";

export class SettingsStore {
  defaultModel = $state(SETTINGS_DEFAULTS.defaultModel);
  tokenBudget = $state(SETTINGS_DEFAULTS.tokenBudget);
  noiseDefault = $state(SETTINGS_DEFAULTS.noiseDefault);
  accurateNoise = $state(SETTINGS_DEFAULTS.accurateNoise);
  parserProvider = $state(SETTINGS_DEFAULTS.parserProvider);
  parserModel = $state(SETTINGS_DEFAULTS.parserModel);
  parserMode = $state(SETTINGS_DEFAULTS.parserMode);
  claudeChatModel = $state(SETTINGS_DEFAULTS.claudeChatModel);
  gptChatModel = $state(SETTINGS_DEFAULTS.gptChatModel);
  geminiChatModel = $state(SETTINGS_DEFAULTS.geminiChatModel);
  ollamaChatModel = $state(SETTINGS_DEFAULTS.ollamaChatModel);
  forceTouch = $state(SETTINGS_DEFAULTS.forceTouch);
  showButtonLabels = $state(SETTINGS_DEFAULTS.showButtonLabels);
  syntacticDeep = $state(SETTINGS_DEFAULTS.syntacticDeep);
  showMedia = $state(SETTINGS_DEFAULTS.showMedia);
  previewDescription = $state(SETTINGS_DEFAULTS.previewDescription);

  anthropicKey = $state("");
  openaiKey = $state("");
  googleKey = $state("");

  #storage: KeyValueStore;
  // Keys that an older version kept in the record and that are not yet known to
  // be in the secret store. `save()` keeps them in the record so that a secret
  // store out of reach never costs the user a key.
  #legacyKeys: Partial<Record<KeyAccount, string>>;

  constructor(storage: KeyValueStore = localStore()) {
    this.#storage = storage;
    const stored = parseStoredSettings(storage.getItem(SETTINGS_STORAGE_KEY));
    const record = mergeSettings(stored);
    for (const field of SETTINGS_FIELDS) this.#assign(field, record[field]);
    this.#legacyKeys = legacyKeysOf(stored);
  }

  #assign<F extends keyof SettingsRecord>(field: F, value: SettingsRecord[F]): void {
    (this as unknown as SettingsRecord)[field] = value;
  }

  /** The sixteen current field values, in their written order. */
  record(): SettingsRecord {
    const record = {} as Record<string, unknown>;
    for (const field of SETTINGS_FIELDS) record[field] = this[field];
    return record as unknown as SettingsRecord;
  }

  save(): void {
    const stored: Record<string, unknown> = { ...this.record(), ...this.#legacyKeys };
    this.#storage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify(stored));
  }

  async loadKeys(): Promise<void> {
    let rewrite = false;
    for (const account of KEY_ACCOUNTS) {
      const legacy = this.#legacyKeys[account] ?? "";
      let key = legacy;
      try {
        const secret = (await getSecret(account)) ?? "";
        if (secret !== "") {
          key = secret;
          if (legacy !== "") {
            delete this.#legacyKeys[account];
            rewrite = true;
          }
        } else if (legacy !== "") {
          await setSecret(account, legacy);
          delete this.#legacyKeys[account];
          rewrite = true;
        }
      } catch {
        // Secret store out of reach: the record's key (if any) serves this run.
      }
      this[account] = key;
    }
    if (rewrite) this.save();
  }

  async saveKeys(): Promise<void> {
    const stored: KeyAccount[] = [];
    await Promise.allSettled(
      KEY_ACCOUNTS.map(async (account) => {
        const key = this[account];
        if (key !== "") await setSecret(account, key);
        else await deleteSecret(account);
        stored.push(account);
      }),
    );
    this.#forgetLegacyKeys(stored);
  }

  // The secret store now holds what the user chose for these accounts, so an
  // older key left in the record has no further use there.
  #forgetLegacyKeys(accounts: KeyAccount[]): void {
    const held = accounts.filter((account) => account in this.#legacyKeys);
    if (held.length === 0) return;
    for (const account of held) delete this.#legacyKeys[account];
    const stored = parseStoredSettings(this.#storage.getItem(SETTINGS_STORAGE_KEY));
    if (!stored) return;
    for (const account of held) delete stored[account];
    this.#storage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify(stored));
  }
}

export const settings = new SettingsStore();
