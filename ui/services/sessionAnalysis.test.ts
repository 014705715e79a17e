import { afterEach, describe, expect, it, vi } from "vitest";
import { chatProviders } from "./providers/chatProviders";
import { ANALYZE_PROMPT, analyzeSession } from "./sessionAnalysis";

afterEach(() => {
  vi.restoreAllMocks();
});

describe("analyzeSession", () => {
  it("sends the context and the trimmed question with the analysis prompt", async () => {
    const send = vi
      .spyOn(chatProviders.ollama, "send")
      .mockResolvedValue({ text: "answer", usage: { inputTokens: 7, outputTokens: 3 } });
    const reply = await analyzeSession("ollama", "[ATOM: A]\na", "  why?\n");
    expect(send).toHaveBeenCalledWith(
      [{ role: "user", content: "[ATOM: A]\na\n\nDomanda: why?" }],
      ANALYZE_PROMPT,
    );
    expect(reply.text).toBe("answer");
  });
});
