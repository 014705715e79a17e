// The OpenAI Chat Completions API, also spoken by the local Ollama server.

import type { ChatMessage } from "../../types";
import { postJson, type RequestPolicy } from "./httpClient";
import { tokenCount, type VendorAnswer } from "./vendorAnswer";

export interface CompletionsRequest {
  /** Base address including `/v1`. */
  baseUrl: string;
  key: string;
  model: string;
  system: string;
  messages: ChatMessage[];
  temperature?: number;
  /** The error text when the first choice has no content. */
  emptyText: string;
  policy: RequestPolicy;
}

interface CompletionsAnswer {
  choices?: { message?: { content?: unknown }; finish_reason?: unknown }[];
  usage?: { prompt_tokens?: unknown; completion_tokens?: unknown };
}

export async function chatCompletions(request: CompletionsRequest): Promise<VendorAnswer> {
  const body: Record<string, unknown> = {
    model: request.model,
    messages: [
      { role: "system", content: request.system },
      ...request.messages.map(({ role, content }) => ({ role, content })),
    ],
  };
  if (request.temperature !== undefined) body.temperature = request.temperature;
  const answer = (await postJson(
    `${request.baseUrl}/chat/completions`,
    { Authorization: `Bearer ${request.key}` },
    body,
    request.policy,
  )) as CompletionsAnswer | null;
  const choice = answer?.choices?.[0];
  const content = choice?.message?.content;
  if (typeof content !== "string" || content === "") throw new Error(request.emptyText);
  return {
    text: content,
    usage: {
      inputTokens: tokenCount(answer?.usage?.prompt_tokens),
      outputTokens: tokenCount(answer?.usage?.completion_tokens),
    },
    truncated: choice?.finish_reason === "length",
  };
}
