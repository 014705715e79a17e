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
import { filterNoiseAccurate, filterNoiseFast, NOISE_PROMPT } from "./noise";

describe("filterNoiseFast", () => {
  it.each([
    ["a lone opener", "Sure!", ""],
    ["an opener that goes on", "Sure! Here is the plan.", "Sure! Here is the plan."],
    ["an Italian opener", "Certo!\n\nEcco il piano.", "Ecco il piano."],
    [
      "a phrase-led paragraph without end anchor",
      "Text.\n\nFollow us on Twitter, Mastodon and more",
      "Text.",
    ],
    ["an offer as its own paragraph", "Body.\n\nLet me know if you have any questions!", "Body."],
    ["a trailing offer sentence", "Body text. LET ME KNOW IF YOU HAVE ANY QUESTIONS", "Body text."],
    [
      "the same sentence in an earlier paragraph",
      "First. Let me know if you have any questions.\n\nLast.",
      "First. Let me know if you have any questions.\n\nLast.",
    ],
    [
      "several tail sentences in pattern order",
      "Body. I hope this helps. Does this help?",
      "Body. I hope this helps.",
    ],
    [
      "two tail sentences caught one after the other",
      "Body. Let me know if you have any questions. Feel free to ask.",
      "Body. Let me know if you have any questions.",
    ],
    ["three line feeds", "One.\n\n\nTwo.", "One.\n\nTwo."],
    ["blank paragraphs", "One.\n\n   \n\nTwo.", "One.\n\nTwo."],
    ["kept paragraphs untrimmed inside", "  One.\n\n  Two.  ", "One.\n\n  Two."],
    ["carriage returns that prevent a split", "Sure!\r\n\r\nBody.", "Sure!\r\n\r\nBody."],
    ["a text that is filler as a whole", "Great question!\r\n", ""],
    ["an Italian tail", "Corpo del testo. Fammi sapere se hai altre domande.", "Corpo del testo."],
  ])("%s", (_case, text, expected) => {
    expect(filterNoiseFast(text)).toBe(expected);
  });
});

describe("filterNoiseAccurate", () => {
  let fake: FakeVendorServer;
  beforeAll(async () => void (fake = await startFakeVendors()));
  afterAll(() => stopFakeVendors(fake));
  beforeEach(() => {
    fake.reset();
    usage.resetLifetime();
    Object.assign(settings, {
      parserProvider: "claude",
      parserModel: "claude-other",
      anthropicKey: "k",
      openaiKey: "k",
    });
  });

  it("sends the text with the noise prompt to the haiku model and takes the trimmed answer", async () => {
    fake.answer(textReply("anthropic", "  cleaned text \n", { inputTokens: 8, outputTokens: 3 }));
    expect(await filterNoiseAccurate("raw text")).toBe("cleaned text");
    expect(fake.requests[0].body).toMatchObject({
      model: "claude-haiku-4-5-20251001",
      system: NOISE_PROMPT,
      messages: [{ role: "user", content: "raw text" }],
    });
    expect(usage.sessionParserInput).toBe(8);
  });

  it("uses the configured parser model of another provider", async () => {
    Object.assign(settings, { parserProvider: "gpt", parserModel: "gpt-4o-mini" });
    fake.answer(textReply("openai", "clean"));
    expect(await filterNoiseAccurate("raw")).toBe("clean");
    expect(fake.requests[0].body.model).toBe("gpt-4o-mini");
  });

  it.each([
    ["answers only white space", () => fake.answer(textReply("anthropic", " \n\t "))],
    [
      "is cut off at the token limit",
      () => fake.answer(textReply("anthropic", "half of the te", { cut: true })),
    ],
    ["fails at the vendor", () => fake.answer(errorReply(401, "invalid key"))],
    ["has no key", () => void (settings.anthropicKey = "")],
  ])("keeps the given text when the pass %s", async (_case, arrange) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    arrange();
    expect(await filterNoiseAccurate("the original text")).toBe("the original text");
    warn.mockRestore();
  });

  it("warns with the error's message when the pass fails", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    settings.anthropicKey = "";
    await filterNoiseAccurate("text");
    expect(warn).toHaveBeenCalledWith(
      "[noise-haiku] failed, returning original text —",
      "No Anthropic API key configured. Add it in Settings.",
    );
    warn.mockRestore();
  });
});

describe("the noise prompt", () => {
  it("has thirteen lines", () => {
    const lines = NOISE_PROMPT.split("\n");
    expect(lines).toHaveLength(13);
    expect(lines[3]).toBe(
      '- Multi-sentence AI openers: "Great question! In this response I\'ll...", "Allow me to explain...", "I\'ll help you with that."',
    );
  });
});
