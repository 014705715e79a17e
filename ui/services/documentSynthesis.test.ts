import { afterEach, describe, expect, it, vi } from "vitest";
import { chatProviders } from "./providers/chatProviders";
import { EDITOR_PROMPT, synthesizeDocument } from "./documentSynthesis";

afterEach(() => {
  vi.restoreAllMocks();
});

function fakeSend(provider: keyof typeof chatProviders, text: string) {
  return vi
    .spyOn(chatProviders[provider], "send")
    .mockResolvedValue({ text, usage: { inputTokens: 7, outputTokens: 3 } });
}

describe("synthesizeDocument", () => {
  it.each([
    ["", "CTX"],
    ["   \n ", "CTX"],
    ["  as a report ", "CTX\n\nIstruzione aggiuntiva: as a report"],
  ])("instruction %j sends %j", async (instruction, content) => {
    const send = fakeSend("gpt", "# Doc");
    await synthesizeDocument("gpt", "CTX", instruction);
    expect(send).toHaveBeenCalledWith([{ role: "user", content }], EDITOR_PROMPT);
  });

  it("answers the reply unchanged, code fence and reasoning block included", async () => {
    const text = "<think>hmm</think>\n```markdown\n# Title\n```\n";
    fakeSend("claude", text);
    await expect(synthesizeDocument("claude", "CTX", "")).resolves.toEqual({
      markdown: text,
      usage: { inputTokens: 7, outputTokens: 3 },
    });
  });

  it("rejects with the provider's error", async () => {
    const failure = new Error("No Anthropic API key configured. Add it in Settings.");
    vi.spyOn(chatProviders.claude, "send").mockRejectedValue(failure);
    await expect(synthesizeDocument("claude", "CTX", "")).rejects.toBe(failure);
  });
});
