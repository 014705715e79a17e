// The chat providers: one `send` per provider, the conversation in, the answer
// and its usage out. Callers count the usage themselves.

import { settings } from "../../stores/settings.svelte";
import { anthropicKey, googleKey, OLLAMA_PLACEHOLDER_KEY, openaiKey } from "./providerKeys";
import type { ChatMessage, ChatReply, ProviderId } from "../types";
import { anthropicMessages } from "./vendors/anthropic";
import { OLLAMA_BASE_URL, OLLAMA_UNREACHABLE, openaiBaseUrl } from "./vendors/endpoints";
import { generateContent } from "./vendors/google";
import type { RequestPolicy } from "./vendors/httpClient";
import { chatCompletions } from "./vendors/openai";

export interface ChatProvider {
  name: ProviderId;
  send(messages: ChatMessage[], systemPrompt: string): Promise<ChatReply>;
}

const CHAT_TIMEOUT_MS = 120000;
const CHAT_POLICY: RequestPolicy = { timeoutMs: CHAT_TIMEOUT_MS, maxRetries: 2 };

const claude: ChatProvider = {
  name: "claude",
  async send(messages, systemPrompt) {
    const { text, usage } = await anthropicMessages({
      key: anthropicKey(),
      model: settings.claudeChatModel,
      system: systemPrompt,
      messages,
      maxTokens: 8192,
      unexpectedText: "Unexpected response type from Claude",
      policy: CHAT_POLICY,
    });
    return { text, usage };
  },
};

const gpt: ChatProvider = {
  name: "gpt",
  async send(messages, systemPrompt) {
    const { text, usage } = await chatCompletions({
      baseUrl: `${openaiBaseUrl()}/v1`,
      key: openaiKey(),
      model: settings.gptChatModel,
      system: systemPrompt,
      messages,
      emptyText: "Empty response from GPT",
      policy: CHAT_POLICY,
    });
    return { text, usage };
  },
};

const gemini: ChatProvider = {
  name: "gemini",
  async send(messages, systemPrompt) {
    const key = googleKey();
    if (messages.length === 0) throw new Error("No messages to send");
    const { text, usage } = await generateContent({
      key,
      model: settings.geminiChatModel,
      system: systemPrompt,
      history: messages.slice(0, -1),
      text: messages[messages.length - 1].content,
      // Same bound as the other chat providers, so a stalled request cannot
      // hold the single chat turn for ever.
      timeoutMs: CHAT_TIMEOUT_MS,
    });
    return { text, usage };
  },
};

const ollama: ChatProvider = {
  name: "ollama",
  async send(messages, systemPrompt) {
    const { text, usage } = await chatCompletions({
      baseUrl: OLLAMA_BASE_URL,
      key: OLLAMA_PLACEHOLDER_KEY,
      model: settings.ollamaChatModel,
      system: systemPrompt,
      messages,
      emptyText: "Empty response from Ollama",
      policy: { ...CHAT_POLICY, connectionErrorText: OLLAMA_UNREACHABLE },
    });
    return { text, usage };
  },
};

export const chatProviders: Readonly<Record<ProviderId, ChatProvider>> = Object.freeze({
  claude,
  gpt,
  gemini,
  ollama,
});
