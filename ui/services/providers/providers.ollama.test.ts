// The local Ollama server keeps its fixed address, so its fake listens on the
// real port 11434 (only this file binds it).

import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { settings } from "../../stores/settings.svelte";
import { usage } from "../../stores/usage.svelte";
import { FakeVendorServer, textReply } from "../fixtures/fakeVendorServer";
import { atomWith } from "../fixtures/atoms";
import { retryWithBetterModel } from "../parser/decomposition";
import { callParserModel } from "./parserModel";
import { chatProviders } from "./chatProviders";

let ollama: FakeVendorServer;
beforeAll(async () => void (ollama = await FakeVendorServer.start(11434, "localhost")));
afterAll(() => ollama.close());
beforeEach(() => {
  ollama.reset();
  usage.resetLifetime();
  Object.assign(settings, {
    anthropicKey: "",
    openaiKey: "",
    googleKey: "",
    parserProvider: "ollama",
  });
});

describe("the local Ollama server", () => {
  it("serves the parser with no keys at all, counted as parser usage", async () => {
    settings.parserModel = "qwen3:4b";
    ollama.answer(textReply("openai", '[{"title":"A"}]', { inputTokens: 21, outputTokens: 6 }));
    expect(await callParserModel("the text", "the prompt")).toBe('[{"title":"A"}]');
    const [request] = ollama.requests;
    expect(request.path).toBe("/v1/chat/completions");
    expect(request.headers.authorization).toBe("Bearer ollama");
    expect(request.body).toEqual({
      model: "qwen3:4b",
      temperature: 0,
      messages: [
        { role: "system", content: "the prompt" },
        { role: "user", content: "the text" },
      ],
    });
    expect([usage.sessionParserInput, usage.sessionParserOutput]).toEqual([21, 6]);
  });

  it("chats with the configured model and names an empty answer", async () => {
    settings.ollamaChatModel = "llama3.2:1b";
    ollama.answer(textReply("openai", "local hello"));
    const reply = await chatProviders.ollama.send([{ role: "user", content: "hi" }], "sys");
    expect(reply.text).toBe("local hello");
    expect(ollama.requests[0].body.model).toBe("llama3.2:1b");

    ollama.answer(textReply("openai", ""), textReply("openai", ""));
    await expect(
      chatProviders.ollama.send([{ role: "user", content: "hi" }], "sys"),
    ).rejects.toThrow(new Error("Empty response from Ollama"));
    await expect(callParserModel("t", "p")).rejects.toThrow(
      new Error("Empty response from Ollama parser"),
    );
  });

  it("says which address could not be reached and that the server must run", async () => {
    const text =
      "Connection error: the local Ollama server at http://localhost:11434 could not be reached. It must be running (ollama serve).";
    ollama.answer({ hangUp: true }, { hangUp: true }, { hangUp: true });
    await expect(
      chatProviders.ollama.send([{ role: "user", content: "hi" }], "sys"),
    ).rejects.toThrow(text);
    ollama.answer({ hangUp: true }, { hangUp: true }, { hangUp: true });
    await expect(callParserModel("t", "p")).rejects.toThrow(text);
  });

  it("has no stronger model, so the retry asks parserModel", async () => {
    Object.assign(settings, { parserModel: "qwen3:4b", parserMode: "ai" });
    ollama.answer(textReply("openai", '[{"title":"S","raw_content":"s"}]'));
    const atoms = await retryWithBetterModel(
      atomWith({ id: "r", raw_content: "text" }),
      "session-1",
    );
    expect(ollama.requests[0].body.model).toBe("qwen3:4b");
    expect(atoms?.map((a) => [a.title, a.parent_id, a.depth])).toEqual([["S", "r", 1]]);
  });
});
