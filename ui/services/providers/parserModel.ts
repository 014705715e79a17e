// The parser's model call: one text with one system prompt to the provider and
// model configured for the parser, counted as parser usage.

import { settings } from "../../stores/settings.svelte";
import { usage } from "../../stores/usage.svelte";
import { anthropicKey, googleKey, OLLAMA_PLACEHOLDER_KEY, openaiKey } from "./providerKeys";
import { anthropicMessages } from "./vendors/anthropic";
import { OLLAMA_BASE_URL, OLLAMA_UNREACHABLE, openaiBaseUrl } from "./vendors/endpoints";
import { generateContent } from "./vendors/google";
import { chatCompletions } from "./vendors/openai";
import type { VendorAnswer } from "./vendors/vendorAnswer";

// Without a time-out of its own a request waits as long as the vendor clients
// do by default.
const DEFAULT_TIMEOUT_MS = 600000;
const OLLAMA_TIMEOUT_MS = 120000;

/**
 * The vendor stopped the answer at its token limit. The request itself succeeded
 * (and is counted), but a cut-off answer is no answer for the parser.
 */
export class TruncatedAnswerError extends Error {
  constructor() {
    super("The model's answer was cut off at its token limit");
    this.name = "TruncatedAnswerError";
  }
}

async function ask(
  provider: string,
  model: string,
  userText: string,
  systemPrompt: string,
): Promise<VendorAnswer> {
  const messages = [{ role: "user" as const, content: userText }];
  switch (provider) {
    case "claude":
      return anthropicMessages({
        key: anthropicKey(),
        model,
        system: systemPrompt,
        messages,
        maxTokens: 4096,
        temperature: 0,
        unexpectedText: "Unexpected response type from Claude parser",
        policy: { timeoutMs: DEFAULT_TIMEOUT_MS, maxRetries: 2 },
      });
    case "gpt":
      return chatCompletions({
        baseUrl: `${openaiBaseUrl()}/v1`,
        key: openaiKey(),
        model,
        system: systemPrompt,
        messages,
        temperature: 0,
        emptyText: "Empty response from GPT parser",
        policy: { timeoutMs: DEFAULT_TIMEOUT_MS, maxRetries: 2 },
      });
    case "gemini":
      return generateContent({
        key: googleKey(),
        model,
        system: systemPrompt,
        history: [],
        text: userText,
        timeoutMs: DEFAULT_TIMEOUT_MS,
      });
    case "ollama":
      return chatCompletions({
        baseUrl: OLLAMA_BASE_URL,
        key: OLLAMA_PLACEHOLDER_KEY,
        model,
        system: systemPrompt,
        messages,
        temperature: 0,
        emptyText: "Empty response from Ollama parser",
        policy: {
          timeoutMs: OLLAMA_TIMEOUT_MS,
          maxRetries: 2,
          connectionErrorText: OLLAMA_UNREACHABLE,
        },
      });
    default:
      throw new Error(`Unknown parser provider: ${provider}`);
  }
}

export async function callParserModel(
  userText: string,
  systemPrompt: string,
  model?: string,
): Promise<string> {
  const provider = settings.parserProvider;
  const answer = await ask(provider, model ?? settings.parserModel, userText, systemPrompt);
  usage.addParserUsage(answer.usage.inputTokens, answer.usage.outputTokens);
  if (answer.truncated) throw new TruncatedAnswerError();
  return answer.text;
}
