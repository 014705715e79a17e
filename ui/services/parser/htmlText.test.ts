import { describe, expect, it } from "vitest";
import { hasText, stripHtml } from "./htmlText";

// The rule written out step by step, as slow as it is plain.
function stripHtmlStepByStep(html: string): string {
  return html
    .replace(/<[^>]+>/g, " ")
    .replace(/&amp;/g, "&")
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&apos;/g, "'")
    .replace(/&quot;/g, '"')
    .replace(/\s+/g, " ")
    .trim();
}

// Small pieces that meet at the edges where a one-pass scan could go wrong.
const TOKENS = [
  "<",
  ">",
  "<b>",
  "</p>",
  "<>",
  "&",
  "&amp;",
  "amp;",
  "lt;",
  "&lt;",
  "&gt;",
  "gt;",
  "&apos;",
  "&quot;",
  "quot;",
  "&#39;",
  " ",
  "\n",
  "\t",
  "\u00a0",
  "\u2003",
  "x",
  "é",
  "word",
];

function* randomTexts(count: number): Generator<string> {
  let seed = 20261221;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  for (let n = 0; n < count; n++) {
    const length = Math.floor(next() * 14);
    let text = "";
    for (let k = 0; k < length; k++) text += TOKENS[Math.floor(next() * TOKENS.length)];
    yield text;
  }
}

describe("stripHtml in one scan", () => {
  it("agrees with the step-by-step rule on many mixed texts", () => {
    for (const text of randomTexts(20000)) {
      expect([text, stripHtml(text)]).toEqual([text, stripHtmlStepByStep(text)]);
      expect([text, hasText(text)]).toEqual([text, stripHtmlStepByStep(text) !== ""]);
    }
  });
});
