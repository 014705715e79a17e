// The models offered in the settings dialog, per provider, and the settings field
// that holds each provider's chat model.
import type { ProviderId } from "../../services/types";

export interface ModelOption {
  value: string;
  label: string;
}

export const CHAT_MODEL_FIELDS = {
  claude: "claudeChatModel",
  gpt: "gptChatModel",
  gemini: "geminiChatModel",
  ollama: "ollamaChatModel",
} as const satisfies Record<ProviderId, string>;

export type ChatModelField = (typeof CHAT_MODEL_FIELDS)[ProviderId];

export const CHAT_MODELS: Readonly<Record<ProviderId, readonly ModelOption[]>> = {
  claude: [
    { value: "claude-haiku-4-5-20251001", label: "Haiku 4.5 — fast" },
    { value: "claude-sonnet-4-20250514", label: "Sonnet 4" },
    { value: "claude-sonnet-4-6", label: "Sonnet 4.6 — latest" },
    { value: "claude-opus-4-6", label: "Opus 4.6 — powerful" },
  ],
  gpt: [
    { value: "gpt-4o-mini", label: "GPT-4o mini — fast" },
    { value: "gpt-4o", label: "GPT-4o" },
    { value: "gpt-4.1-mini", label: "GPT-4.1 mini" },
    { value: "gpt-4.1", label: "GPT-4.1" },
    { value: "o4-mini", label: "o4-mini — reasoning" },
  ],
  gemini: [
    { value: "gemini-2.0-flash", label: "Gemini 2.0 Flash — fast" },
    { value: "gemini-2.0-flash-thinking-exp", label: "Gemini 2.0 Flash Thinking" },
    { value: "gemini-2.5-pro-preview-03-25", label: "Gemini 2.5 Pro — powerful" },
  ],
  ollama: [
    { value: "qwen3:4b", label: "Qwen3 4B — recommended" },
    { value: "qwen3:8b", label: "Qwen3 8B" },
    { value: "qwen3:14b", label: "Qwen3 14B" },
    { value: "qwen3:32b", label: "Qwen3 32B" },
    { value: "llama3.2:3b", label: "Llama 3.2 3B — fast" },
    { value: "llama3.1:8b", label: "Llama 3.1 8B" },
    { value: "mistral:7b", label: "Mistral 7B" },
  ],
};

export const PARSER_MODELS: Readonly<Record<ProviderId, readonly ModelOption[]>> = {
  claude: [
    { value: "claude-haiku-4-5-20251001", label: "Haiku 4.5 — fast (recommended)" },
    { value: "claude-sonnet-4-6", label: "Sonnet 4.6 — accurate" },
  ],
  gpt: [
    { value: "gpt-4o-mini", label: "GPT-4o mini — fast (recommended)" },
    { value: "gpt-4o", label: "GPT-4o" },
    { value: "gpt-4.1-mini", label: "GPT-4.1 mini" },
  ],
  gemini: [
    { value: "gemini-2.0-flash", label: "Gemini 2.0 Flash — fast (recommended)" },
    { value: "gemini-2.5-pro-preview-03-25", label: "Gemini 2.5 Pro — accurate" },
  ],
  ollama: [
    { value: "qwen3:4b", label: "Qwen3 4B — fast (recommended)" },
    { value: "qwen3:8b", label: "Qwen3 8B" },
    { value: "qwen3:14b", label: "Qwen3 14B" },
    { value: "llama3.2:3b", label: "Llama 3.2 3B — fast" },
    { value: "mistral:7b", label: "Mistral 7B" },
  ],
};

const isProvider = (value: string): value is ProviderId => Object.hasOwn(CHAT_MODEL_FIELDS, value);

/** The settings field of a provider's chat model; none for a value that names no provider. */
export function chatModelField(provider: string): ChatModelField | null {
  return isProvider(provider) ? CHAT_MODEL_FIELDS[provider] : null;
}

export function chatModelsOf(provider: string): readonly ModelOption[] {
  return isProvider(provider) ? CHAT_MODELS[provider] : [];
}

export function parserModelsOf(provider: string): readonly ModelOption[] {
  return isProvider(provider) ? PARSER_MODELS[provider] : [];
}
