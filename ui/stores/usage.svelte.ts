// The store `usage`: tokens reported by the model vendors, as chat or parser
// usage, for this run and for the installation's lifetime (`tavro_usage`).

import { localStore, type KeyValueStore } from "../services/storage/localStore";

export const USAGE_STORAGE_KEY = "tavro_usage";

interface UsageRecord {
  chatInput: number;
  chatOutput: number;
  parserInput: number;
  parserOutput: number;
}

// A member that is missing or not a number counts 0, so one bad member cannot
// turn every later sum into NaN.
function readUsageRecord(text: string | null): UsageRecord {
  let stored: Record<string, unknown> = {};
  try {
    const value: unknown = text === null ? null : JSON.parse(text);
    if (value !== null && typeof value === "object") stored = value as Record<string, unknown>;
  } catch {
    // Not JSON: the counts start from zero.
  }
  const count = (name: keyof UsageRecord) => {
    const value = stored[name];
    return typeof value === "number" && Number.isFinite(value) ? value : 0;
  };
  return {
    chatInput: count("chatInput"),
    chatOutput: count("chatOutput"),
    parserInput: count("parserInput"),
    parserOutput: count("parserOutput"),
  };
}

export class UsageStore {
  lifetimeChatInput = $state(0);
  lifetimeChatOutput = $state(0);
  lifetimeParserInput = $state(0);
  lifetimeParserOutput = $state(0);

  sessionChatInput = $state(0);
  sessionChatOutput = $state(0);
  sessionParserInput = $state(0);
  sessionParserOutput = $state(0);

  sessionTotal = $derived(
    this.sessionChatInput +
      this.sessionChatOutput +
      this.sessionParserInput +
      this.sessionParserOutput,
  );
  lifetimeTotal = $derived(
    this.lifetimeChatInput +
      this.lifetimeChatOutput +
      this.lifetimeParserInput +
      this.lifetimeParserOutput,
  );

  #storage: KeyValueStore;

  constructor(storage: KeyValueStore = localStore()) {
    this.#storage = storage;
    const record = readUsageRecord(storage.getItem(USAGE_STORAGE_KEY));
    this.lifetimeChatInput = record.chatInput;
    this.lifetimeChatOutput = record.chatOutput;
    this.lifetimeParserInput = record.parserInput;
    this.lifetimeParserOutput = record.parserOutput;
  }

  addChatUsage(inputTokens: number, outputTokens: number): void {
    this.lifetimeChatInput += inputTokens;
    this.sessionChatInput += inputTokens;
    this.lifetimeChatOutput += outputTokens;
    this.sessionChatOutput += outputTokens;
    this.#write();
  }

  addParserUsage(inputTokens: number, outputTokens: number): void {
    this.lifetimeParserInput += inputTokens;
    this.sessionParserInput += inputTokens;
    this.lifetimeParserOutput += outputTokens;
    this.sessionParserOutput += outputTokens;
    this.#write();
  }

  resetLifetime(): void {
    this.lifetimeChatInput = 0;
    this.lifetimeChatOutput = 0;
    this.lifetimeParserInput = 0;
    this.lifetimeParserOutput = 0;
    this.sessionChatInput = 0;
    this.sessionChatOutput = 0;
    this.sessionParserInput = 0;
    this.sessionParserOutput = 0;
    this.#write();
  }

  #write(): void {
    const record: UsageRecord = {
      chatInput: this.lifetimeChatInput,
      chatOutput: this.lifetimeChatOutput,
      parserInput: this.lifetimeParserInput,
      parserOutput: this.lifetimeParserOutput,
    };
    this.#storage.setItem(USAGE_STORAGE_KEY, JSON.stringify(record));
  }
}

export const usage = new UsageStore();
