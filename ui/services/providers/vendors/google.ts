// The Google Generative Language API, method generateContent of v1beta.

import type { ChatMessage } from "../../types";
import { googleBaseUrl } from "./endpoints";
import { postJson, type RequestPolicy } from "./httpClient";
import { tokenCount, type VendorAnswer } from "./vendorAnswer";

export interface GenerateRequest {
  key: string;
  model: string;
  system: string;
  /** Earlier turns; "assistant" becomes the role "model", every other role "user". */
  history: ChatMessage[];
  /** The new user turn. */
  text: string;
  timeoutMs: number;
}

interface GenerateAnswer {
  candidates?: { content?: { parts?: { text?: unknown }[] }; finishReason?: unknown }[];
  promptFeedback?: { blockReason?: unknown; blockReasonMessage?: unknown };
  usageMetadata?: { promptTokenCount?: unknown; candidatesTokenCount?: unknown };
}

export const HISTORY_START_ERROR =
  "The conversation history must begin with a user turn, not a model turn";

// Finish reasons under which the service withheld the answer.
const BLOCKED_FINISH_REASONS = new Set([
  "SAFETY",
  "RECITATION",
  "BLOCKLIST",
  "PROHIBITED_CONTENT",
  "SPII",
]);

export async function generateContent(request: GenerateRequest): Promise<VendorAnswer> {
  const history = request.history.map((message) => ({
    role: message.role === "assistant" ? "model" : "user",
    parts: [{ text: message.content }],
  }));
  if (history[0]?.role === "model") throw new Error(HISTORY_START_ERROR);
  const body = {
    contents: [...history, { role: "user", parts: [{ text: request.text }] }],
    systemInstruction: { parts: [{ text: request.system }] },
  };
  const url = `${googleBaseUrl()}/v1beta/models/${encodeURIComponent(request.model)}:generateContent`;
  // Never retried; the time-out only keeps a stalled request from waiting for ever.
  const answer = (await postJson(url, { "x-goog-api-key": request.key }, body, {
    timeoutMs: request.timeoutMs,
    maxRetries: 0,
  } satisfies RequestPolicy)) as GenerateAnswer | null;

  const blockReason = answer?.promptFeedback?.blockReason;
  if (typeof blockReason === "string") {
    const detail = answer?.promptFeedback?.blockReasonMessage;
    throw new Error(
      `The answer was blocked: ${blockReason}${typeof detail === "string" ? ` (${detail})` : ""}`,
    );
  }
  const candidate = answer?.candidates?.[0];
  const finishReason = candidate?.finishReason;
  if (typeof finishReason === "string" && BLOCKED_FINISH_REASONS.has(finishReason)) {
    throw new Error(`The answer was blocked: ${finishReason}`);
  }
  const text = (candidate?.content?.parts ?? [])
    .map((part) => (typeof part.text === "string" ? part.text : ""))
    .join("");
  return {
    text,
    usage: {
      inputTokens: tokenCount(answer?.usageMetadata?.promptTokenCount),
      outputTokens: tokenCount(answer?.usageMetadata?.candidatesTokenCount),
    },
    truncated: finishReason === "MAX_TOKENS",
  };
}
