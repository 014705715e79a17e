import { describe, expect, it } from "vitest";
import { errorText } from "./errorText";
import { atomCountLine, isLargeSession, largeSessionWarning } from "./sessionSummary";

describe("atomCountLine", () => {
  it.each([
    [0, 0, "0 atoms · ~0 tokens"],
    [1, 3, "1 atom · ~3 tokens"],
    [2, 12345, "2 atoms · ~12,345 tokens"],
  ])("%i atoms, %i tokens", (count, estimate, line) => {
    expect(atomCountLine(count, estimate)).toBe(line);
  });
});

describe("isLargeSession", () => {
  it.each([
    [79_999, 100_000, false],
    [80_000, 100_000, true],
    [800, 1000, true],
    [799, 1000, false],
  ])("%i of %i → %s", (estimate, budget, large) => {
    expect(isLargeSession(estimate, budget)).toBe(large);
  });
});

it("writes the warning with grouped numbers", () => {
  expect(largeSessionWarning(80000, 100000)).toBe(
    "This session is large (~80,000 tokens, budget 100,000). The request may be costly or hit model limits.",
  );
});

describe("errorText", () => {
  it.each([
    ["cannot create file: x", "cannot create file: x"],
    [
      new Error("No OpenAI API key configured. Add it in Settings."),
      "No OpenAI API key configured. Add it in Settings.",
    ],
    [{ message: "plain object" }, "plain object"],
    [42, "42"],
  ])("%j", (reason, text) => {
    expect(errorText(reason)).toBe(text);
  });
});
