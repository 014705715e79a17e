// The Anthropic Messages API.

import type { ChatMessage } from "../../types";
import { anthropicBaseUrl } from "./endpoints";
import { postJson, type RequestPolicy } from "./httpClient";
import { tokenCount, type VendorAnswer } from "./vendorAnswer";

export interface MessagesRequest {
  key: string;
  model: string;
  system: string;
  messages: ChatMessage[];
  maxTokens: number;
  temperature?: number;
  /** The error text when the first content block is missing or not text. */
  unexpectedText: string;
  policy: RequestPolicy;
}

interface MessagesAnswer {
  content?: { type?: string; text?: unknown }[];
  usage?: { input_tokens?: unknown; output_tokens?: unknown };
  stop_reason?: unknown;
}

export async function anthropicMessages(request: MessagesRequest): Promise<VendorAnswer> {
  const body: Record<string, unknown> = {
    model: request.model,
    max_tokens: request.maxTokens,
    system: request.system,
    messages: request.messages.map(({ role, content }) => ({ role, content })),
  };
  if (request.temperature !== undefined) body.temperature = request.temperature;
  const answer = (await postJson(
    `${anthropicBaseUrl()}/v1/messages`,
    {
      "x-api-key": request.key,
      "anthropic-version": "2023-06-01",
      // The vendor refuses calls made straight from a web page without it.
      "anthropic-dangerous-direct-browser-access": "true",
    },
    body,
    request.policy,
  )) as MessagesAnswer | null;
  const first = answer?.content?.[0];
  if (first?.type !== "text" || typeof first.text !== "string")
    throw new Error(request.unexpectedText);
  return {
    text: first.text,
    usage: {
      inputTokens: tokenCount(answer?.usage?.input_tokens),
      outputTokens: tokenCount(answer?.usage?.output_tokens),
    },
    truncated: answer?.stop_reason === "max_tokens",
  };
}
