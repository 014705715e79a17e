import { describe, expect, it } from "vitest";
import { buildSessionContext, estimateSessionTokens } from "./sessionContext";

const atom = (title: string, body: string, raw_content = "") => ({ title, body, raw_content });

describe("buildSessionContext", () => {
  it.each([
    { name: "no atoms", atoms: [], text: "" },
    { name: "one atom", atoms: [atom("A", "alpha")], text: "[ATOM: A]\nalpha" },
    {
      name: "blocks one blank line apart, bodies with line breaks unchanged",
      atoms: [atom("A", "line 1\nline 2"), atom("B", "  beta  ")],
      text: "[ATOM: A]\nline 1\nline 2\n\n[ATOM: B]\n  beta  ",
    },
    {
      name: "an empty body leaves the block ending in its line break",
      atoms: [atom("A", ""), atom("B", "b")],
      text: "[ATOM: A]\n\n\n[ATOM: B]\nb",
    },
    {
      name: "an empty body gives way to the source text, line breaks kept",
      atoms: [atom("First", "", "## First\nOne.\n- a\n- b\n"), atom("B", "b", "ignored")],
      text: "[ATOM: First]\n## First\nOne.\n- a\n- b\n\n[ATOM: B]\nb",
    },
    {
      name: "a page's source text goes in without its mark-up",
      atoms: [atom("Intro", "", "<h2>Intro</h2>\n<p>Fish &amp; <b>chips</b></p>")],
      text: "[ATOM: Intro]\nIntro Fish & chips",
    },
  ])("$name", ({ atoms, text }) => {
    expect(buildSessionContext(atoms)).toBe(text);
  });

  it("shortens nothing", () => {
    const body = "x".repeat(50_000);
    expect(buildSessionContext([atom("T", body)])).toHaveLength(50_000 + "[ATOM: T]\n".length);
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
