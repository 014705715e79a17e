// The API keys of the vendors, read from the settings store at each call.

import { settings } from "../../stores/settings.svelte";

export const MISSING_ANTHROPIC_KEY = "No Anthropic API key configured. Add it in Settings.";
export const MISSING_OPENAI_KEY = "No OpenAI API key configured. Add it in Settings.";
export const MISSING_GOOGLE_KEY = "No Google API key configured. Add it in Settings.";

// The local server wants no key but an Authorization header all the same.
export const OLLAMA_PLACEHOLDER_KEY = "ollama";

function required(key: string, missing: string): string {
  if (!key) throw new Error(missing);
  return key;
}

/** The missing-key text of the parser provider's vendor; null when its key is set or it needs none. */
export function missingParserKey(): string | null {
  switch (settings.parserProvider) {
    case "claude":
      return settings.anthropicKey ? null : MISSING_ANTHROPIC_KEY;
    case "gpt":
      return settings.openaiKey ? null : MISSING_OPENAI_KEY;
    case "gemini":
      return settings.googleKey ? null : MISSING_GOOGLE_KEY;
    default:
      return null;
  }
}

export const anthropicKey = () => required(settings.anthropicKey, MISSING_ANTHROPIC_KEY);
export const openaiKey = () => required(settings.openaiKey, MISSING_OPENAI_KEY);
export const googleKey = () => required(settings.googleKey, MISSING_GOOGLE_KEY);
