import { describe, expect, it } from "vitest";
import { buildSessionContext, estimateSessionTokens } from "./sessionContext";

describe("buildSessionContext", () => {
  it.each([
    { name: "no atoms", atoms: [], text: "" },
    { name: "one atom", atoms: [{ title: "A", body: "alpha" }], text: "[ATOM: A]\nalpha" },
    {
      name: "blocks one blank line apart, bodies with line breaks unchanged",
      atoms: [
        { title: "A", body: "line 1\nline 2" },
        { title: "B", body: "  beta  " },
      ],
      text: "[ATOM: A]\nline 1\nline 2\n\n[ATOM: B]\n  beta  ",
    },
    {
      name: "an empty body leaves the block ending in its line break",
      atoms: [
        { title: "A", body: "" },
        { title: "B", body: "b" },
      ],
      text: "[ATOM: A]\n\n\n[ATOM: B]\nb",
    },
  ])("$name", ({ atoms, text }) => {
    expect(buildSessionContext(atoms)).toBe(text);
  });

  it("shortens nothing", () => {
    const body = "x".repeat(50_000);
    expect(buildSessionContext([{ title: "T", body }])).toHaveLength(50_000 + "[ATOM: T]\n".length);
  });
});

describe("estimateSessionTokens", () => {
  it.each([
    ["", "", 0],
    ["abcd", "", 1],
    ["abcd", "e", 2],
    ["", "   \n", 1],
    // Counted in UTF-16 code units: the emoji is two.
    ["😀", "ab", 1],
    ["😀", "abc", 2],
  ])("%j + %j → %i", (context, extra, tokens) => {
    expect(estimateSessionTokens(context, extra)).toBe(tokens);
  });
});
