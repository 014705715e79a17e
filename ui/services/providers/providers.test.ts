import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { settings } from "../../stores/settings.svelte";
import { usage } from "../../stores/usage.svelte";
import {
  errorReply,
  FakeVendorServer,
  startFakeVendors,
  stopFakeVendors,
  textReply,
} from "../fixtures/fakeVendorServer";
import { betterModels, providerLabels } from "./providerLabels";
import { callParserModel, TruncatedAnswerError } from "./parserModel";
import { chatProviders } from "./chatProviders";
import { cleanModelJson } from "./modelJson";
import type { ChatMessage } from "../types";
import { HISTORY_START_ERROR } from "./vendors/google";

let fake: FakeVendorServer;
beforeAll(async () => void (fake = await startFakeVendors()));
afterAll(() => stopFakeVendors(fake));
beforeEach(() => {
  fake.reset();
  usage.resetLifetime();
  Object.assign(settings, {
    anthropicKey: "sk-ant",
    openaiKey: "sk-oai",
    googleKey: "g-key",
    parserProvider: "claude",
    parserModel: "claude-haiku-4-5-20251001",
  });
});

const conversation: ChatMessage[] = [
  { role: "user", content: "first question" },
  { role: "assistant", content: "first answer" },
  { role: "user", content: "second question" },
];

describe("chat providers", () => {
  it("claude sends the Messages request with its headers and reads text and usage", async () => {
    settings.claudeChatModel = "claude-test-chat";
    fake.answer(textReply("anthropic", "Hello", { inputTokens: 12, outputTokens: 3 }));
    const reply = await chatProviders.claude.send(conversation, "be brief");
    expect(reply).toEqual({ text: "Hello", usage: { inputTokens: 12, outputTokens: 3 } });
    const [request] = fake.requests;
    expect(request.path).toBe("/v1/messages");
    expect(request.headers).toMatchObject({
      "x-api-key": "sk-ant",
      "anthropic-version": "2023-06-01",
      "anthropic-dangerous-direct-browser-access": "true",
      "content-type": "application/json",
    });
    expect(request.body).toEqual({
      model: "claude-test-chat",
      max_tokens: 8192,
      system: "be brief",
      messages: conversation,
    });
  });

  it("gpt puts the system prompt first and sets no limit or temperature", async () => {
    fake.answer(textReply("openai", "Hi", { inputTokens: 5, outputTokens: 2 }));
    const reply = await chatProviders.gpt.send(conversation, "sys");
    expect(reply).toEqual({ text: "Hi", usage: { inputTokens: 5, outputTokens: 2 } });
    const [request] = fake.requests;
    expect(request.path).toBe("/v1/chat/completions");
    expect(request.headers.authorization).toBe("Bearer sk-oai");
    expect(request.body).toEqual({
      model: "gpt-4o-mini",
      messages: [{ role: "system", content: "sys" }, ...conversation],
    });
  });

  it("gemini sends all but the last message as history, assistant as model", async () => {
    settings.geminiChatModel = "gemini-test";
    fake.answer(textReply("google", "Ciao", { inputTokens: 9, outputTokens: 4 }));
    const reply = await chatProviders.gemini.send(conversation, "sys");
    expect(reply).toEqual({ text: "Ciao", usage: { inputTokens: 9, outputTokens: 4 } });
    const [request] = fake.requests;
    expect(request.path).toBe("/v1beta/models/gemini-test:generateContent");
    expect(request.headers["x-goog-api-key"]).toBe("g-key");
    expect(request.body).toEqual({
      contents: [
        { role: "user", parts: [{ text: "first question" }] },
        { role: "model", parts: [{ text: "first answer" }] },
        { role: "user", parts: [{ text: "second question" }] },
      ],
      systemInstruction: { parts: [{ text: "sys" }] },
    });
  });

  it("gemini takes an empty answer as it comes and joins the candidate's parts", async () => {
    fake.answer(
      { body: { candidates: [{ content: { parts: [{ text: "a" }, { text: "b" }] } }] } },
      { body: { candidates: [] } },
    );
    expect(await chatProviders.gemini.send(conversation, "")).toEqual({
      text: "ab",
      usage: { inputTokens: 0, outputTokens: 0 },
    });
    expect((await chatProviders.gemini.send(conversation, "")).text).toBe("");
  });

  it.each([
    ["no messages", [], "No messages to send"],
    [
      "a history that opens with a model turn",
      [{ role: "assistant", content: "hi" }, conversation[0]],
      HISTORY_START_ERROR,
    ],
  ] as [string, ChatMessage[], string][])(
    "gemini refuses %s without a request",
    async (_case, messages, text) => {
      await expect(chatProviders.gemini.send(messages, "sys")).rejects.toThrow(text);
      expect(fake.requests).toHaveLength(0);
    },
  );

  it("gemini reports an answer the service blocked", async () => {
    fake.answer({ body: { promptFeedback: { blockReason: "SAFETY" } } });
    await expect(chatProviders.gemini.send(conversation, "")).rejects.toThrow(
      "The answer was blocked: SAFETY",
    );
    fake.answer({ body: { candidates: [{ finishReason: "RECITATION" }] } });
    await expect(chatProviders.gemini.send(conversation, "")).rejects.toThrow(
      "The answer was blocked: RECITATION",
    );
  });

  it.each([
    ["claude", { body: { content: [] } }, "Unexpected response type from Claude"],
    [
      "claude",
      { body: { content: [{ type: "tool_use", id: "x" }] } },
      "Unexpected response type from Claude",
    ],
    ["gpt", { body: { choices: [{ message: { content: "" } }] } }, "Empty response from GPT"],
    ["gpt", { body: { choices: [] } }, "Empty response from GPT"],
  ] as const)("%s refuses an unusable answer %j", async (provider, reply, text) => {
    fake.answer(reply);
    await expect(chatProviders[provider].send(conversation, "")).rejects.toThrow(new Error(text));
  });

  it("does not count chat usage itself", async () => {
    await chatProviders.claude.send(conversation, "");
    expect(usage.sessionTotal).toBe(0);
  });

  it("names each provider after its identifier", () => {
    expect(Object.values(chatProviders).map((p) => p.name)).toEqual([
      "claude",
      "gpt",
      "gemini",
      "ollama",
    ]);
  });
});

describe("retries", () => {
  it("retries a 429 after the wait the vendor asks in retry-after-ms", async () => {
    fake.answer(
      errorReply(429, "rate limited", { "retry-after-ms": "20" }),
      textReply("anthropic", "finally"),
    );
    const started = Date.now();
    expect((await chatProviders.claude.send(conversation, "")).text).toBe("finally");
    expect(Date.now() - started).toBeGreaterThanOrEqual(15);
    expect(fake.requests).toHaveLength(2);
  });

  it.each([
    ["a 400", errorReply(400, "model not found"), "400 model not found"],
    [
      "x-should-retry false",
      errorReply(500, "broken", { "x-should-retry": "false" }),
      "500 broken",
    ],
  ])("does not retry %s", async (_case, reply, message) => {
    fake.answer(reply);
    await expect(chatProviders.gpt.send(conversation, "")).rejects.toThrow(message);
    expect(fake.requests).toHaveLength(1);
  });

  it("never retries Google", async () => {
    fake.answer(errorReply(503, "unavailable", { "retry-after-ms": "1" }));
    await expect(chatProviders.gemini.send(conversation, "")).rejects.toThrow("503 unavailable");
    expect(fake.requests).toHaveLength(1);
  });
});

describe("missing keys", () => {
  const cases = [
    ["claude", "anthropicKey", "No Anthropic API key configured. Add it in Settings."],
    ["gpt", "openaiKey", "No OpenAI API key configured. Add it in Settings."],
    ["gemini", "googleKey", "No Google API key configured. Add it in Settings."],
  ] as const;

  it.each(cases)("chat with %s fails before any request", async (provider, key, text) => {
    settings[key] = "";
    await expect(
      chatProviders[provider].send(provider === "gemini" ? [] : conversation, ""),
    ).rejects.toThrow(new Error(text));
    expect(fake.requests).toHaveLength(0);
  });

  it.each(cases)(
    "the parser with %s fails before any request and counts nothing",
    async (provider, key, text) => {
      settings.parserProvider = provider;
      settings[key] = "";
      await expect(callParserModel("text", "prompt")).rejects.toThrow(new Error(text));
      expect(fake.requests).toHaveLength(0);
      expect(usage.sessionTotal).toBe(0);
    },
  );
});

describe("callParserModel", () => {
  it("claude: temperature 0, 4096 tokens, one user message, usage counted as parser usage", async () => {
    fake.answer(textReply("anthropic", "[]", { inputTokens: 40, outputTokens: 2 }));
    expect(await callParserModel("the text", "the prompt")).toBe("[]");
    expect(fake.requests[0].body).toEqual({
      model: "claude-haiku-4-5-20251001",
      max_tokens: 4096,
      temperature: 0,
      system: "the prompt",
      messages: [{ role: "user", content: "the text" }],
    });
    expect([
      usage.sessionParserInput,
      usage.sessionParserOutput,
      usage.lifetimeParserInput,
    ]).toEqual([40, 2, 40]);
    expect(usage.sessionChatInput + usage.sessionChatOutput).toBe(0);
  });

  it("a given model replaces parserModel but the provider stays", async () => {
    settings.parserProvider = "gpt";
    settings.parserModel = "gpt-4o-mini";
    await callParserModel("t", "p", "gpt-4o");
    expect(fake.requests[0].path).toBe("/v1/chat/completions");
    expect(fake.requests[0].body).toEqual({
      model: "gpt-4o",
      temperature: 0,
      messages: [
        { role: "system", content: "p" },
        { role: "user", content: "t" },
      ],
    });
  });

  it("gemini: the text as the only user content, no temperature", async () => {
    settings.parserProvider = "gemini";
    settings.parserModel = "gemini-2.0-flash";
    fake.answer(textReply("google", "done", { inputTokens: 3, outputTokens: 1 }));
    expect(await callParserModel("t", "p")).toBe("done");
    expect(fake.requests[0].body).toEqual({
      contents: [{ role: "user", parts: [{ text: "t" }] }],
      systemInstruction: { parts: [{ text: "p" }] },
    });
    expect(usage.sessionParserInput).toBe(3);
  });

  it.each([
    ["claude", { body: { content: [] } }, "Unexpected response type from Claude parser"],
    [
      "gpt",
      { body: { choices: [{ message: { content: null } }] } },
      "Empty response from GPT parser",
    ],
  ])("%s refuses an unusable answer and counts nothing", async (provider, reply, text) => {
    settings.parserProvider = provider;
    fake.answer(reply);
    await expect(callParserModel("t", "p")).rejects.toThrow(new Error(text));
    expect(usage.sessionTotal).toBe(0);
  });

  it("an unknown provider fails with its name and counts nothing", async () => {
    settings.parserProvider = "mistral";
    await expect(callParserModel("t", "p")).rejects.toThrow(
      new Error("Unknown parser provider: mistral"),
    );
    expect(fake.requests).toHaveLength(0);
    expect(usage.sessionTotal).toBe(0);
  });

  it("a failed request counts nothing", async () => {
    fake.answer(errorReply(401, "invalid x-api-key"));
    await expect(callParserModel("t", "p")).rejects.toThrow("401 invalid x-api-key");
    expect(usage.sessionTotal).toBe(0);
  });

  it.each([
    ["claude", "anthropic"],
    ["gpt", "openai"],
    ["gemini", "google"],
  ] as const)(
    "%s: an answer cut off at the token limit is refused, its tokens still counted",
    async (provider, vendor) => {
      settings.parserProvider = provider;
      fake.answer(
        textReply(vendor, '[{"title":"half', { inputTokens: 10, outputTokens: 4096, cut: true }),
      );
      await expect(callParserModel("t", "p")).rejects.toBeInstanceOf(TruncatedAnswerError);
      expect(usage.sessionParserOutput).toBe(4096);
    },
  );
});

describe("cleanModelJson", () => {
  it.each([
    ["<think>plan\nmore</think>[1]", "[1]"],
    ["<THINK>a</Think>\n<think>b</think> [2] ", "[2]"],
    ["```json\n[]\n```", "[]"],
    ["```JSON[]```", "[]"],
    ["```\n[3]\n```", "[3]"],
    ["\n```json\n[]\n```", "```json\n[]"],
    ["```json\n[]\n```\n", "[]\n```"],
    ["<think>x</think>```json\n[4]\n```", "[4]"],
    ["<think>x</think>\n```json\n[4]\n```", "```json\n[4]"],
  ])("%j becomes %j", (answer, cleaned) => {
    expect(cleanModelJson(answer)).toBe(cleaned);
  });
});

describe("labels and stronger models", () => {
  it("lists the providers in order with fixed labels", () => {
    settings.gptChatModel = "gpt-4.1";
    expect(Object.entries(providerLabels)).toEqual([
      ["claude", "Claude"],
      ["gpt", "GPT-4o mini"],
      ["gemini", "Gemini"],
      ["ollama", "Ollama (local)"],
    ]);
    settings.gptChatModel = "gpt-4o-mini";
  });

  it("has a stronger model for every vendor but the local server", () => {
    expect(betterModels).toEqual({
      claude: "claude-sonnet-4-20250514",
      gpt: "gpt-4o",
      gemini: "gemini-2.5-pro",
    });
  });
});
