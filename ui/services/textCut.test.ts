import { describe, expect, it } from "vitest";
import { cutWithEllipsis, firstUnits } from "./textCut";

const lone = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;

describe("cuts by UTF-16 units", () => {
  it.each([
    { name: "shorter than the cut", text: "abc", length: 5, cut: "abc" },
    { name: "exactly the cut", text: "abcde", length: 5, cut: "abcde" },
    { name: "plain text", text: "abcdef", length: 5, cut: "abcde" },
    { name: "a pair ending at the cut", text: "abc😀def", length: 5, cut: "abc😀" },
    { name: "a pair across the cut", text: "abcd😀ef", length: 5, cut: "abcd" },
    { name: "only pairs, odd cut", text: "😀😀😀", length: 3, cut: "😀" },
    { name: "a lone low half stays text", text: "abcd\udc00e", length: 5, cut: "abcd\udc00" },
    { name: "a cut of one through a pair", text: "😀", length: 1, cut: "" },
    { name: "a cut of none", text: "abc", length: 0, cut: "" },
  ])("$name", ({ text, length, cut }) => {
    expect(firstUnits(text, length)).toBe(cut);
  });

  it("never leaves half a pair at the end, wherever the emoji sits", () => {
    for (let at = 0; at < 70; at += 1) {
      const text = `${"t".repeat(at)}👍${"u".repeat(10)}`;
      const cut = firstUnits(text, 60);
      expect(lone.test(cut), `emoji at ${at}`).toBe(false);
      expect(text.startsWith(cut)).toBe(true);
      expect(cut.length).toBeGreaterThanOrEqual(Math.min(59, text.length));
      const shown = cutWithEllipsis(text, 60);
      expect(lone.test(shown), `emoji at ${at}`).toBe(false);
    }
    expect(cutWithEllipsis(`${"x".repeat(59)}😀!`, 60)).toBe(`${"x".repeat(59)}…`);
    expect(cutWithEllipsis("short", 60)).toBe("short");
  });
});
