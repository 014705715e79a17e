import type { ProviderId } from "../types";

/** Display names of the providers, in the order in which views list them. */
export const providerLabels: Readonly<Record<ProviderId, string>> = Object.freeze({
  claude: "Claude",
  gpt: "GPT-4o mini",
  gemini: "Gemini",
  ollama: "Ollama (local)",
});

/** The stronger parser model of each provider, for a second attempt at a structure. */
export const betterModels: Readonly<Partial<Record<ProviderId, string>>> = Object.freeze({
  claude: "claude-sonnet-4-20250514",
  gpt: "gpt-4o",
  gemini: "gemini-2.5-pro",
});
