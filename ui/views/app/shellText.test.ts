import { describe, expect, it } from "vitest";
import type { ExtractPayload, Session } from "../../services/types";
import {
  extractFallbackTitle,
  extractSessionTitle,
  modeLabel,
  sessionDate,
  sessionPreview,
} from "./shellText";

function session(extra: Partial<Session>): Session {
  return {
    id: "s",
    title: "t",
    created_at: 0,
    updated_at: 0,
    pinned: false,
    token_count: 0,
    origin: "internal",
    ...extra,
  };
}

describe("mode label", () => {
  it.each([
    ["syntactic", true, "syntactic"],
    ["syntactic", false, "syntactic"],
    ["semantic", true, "semantic · noise"],
    ["semantic", false, "semantic"],
    ["ai", false, "AI"],
    ["manual", true, null],
  ])("%s with noise %s gives %s", (mode, noise, label) => {
    expect(modeLabel(mode, noise)).toBe(label);
  });
});

describe("history preview", () => {
  const sixty = "x".repeat(60);
  it.each([
    ["a long subtitle is cut at 48", { subtitle: sixty }, `${"x".repeat(48)}…`],
    ["48 units stay whole", { subtitle: "y".repeat(48) }, "y".repeat(48)],
    ["an internal session falls back to its query", { query: "what is it" }, "what is it"],
    ["an empty subtitle counts and hides the query", { subtitle: "", query: "q" }, null],
    ["a null subtitle does not count", { subtitle: null, query: "q" }, "q"],
    ["an extension session without subtitle shows none", { origin: "extension", query: "q" }, null],
    // A surrogate pair counts as two units.
    ["cut by UTF-16 units", { subtitle: "😀".repeat(30) }, `${"😀".repeat(24)}…`],
  ] as [string, Partial<Session>, string | null][])("%s", (_, extra, preview) => {
    expect(sessionPreview(session(extra))).toBe(preview);
  });
});

describe("dates and page titles", () => {
  it("shows a two-digit day, the short month and the 24-hour time", () => {
    expect(sessionDate(new Date(2026, 2, 5, 14, 7).getTime())).toBe("05 Mar, 14:07");
    expect(sessionDate(new Date(2026, 11, 21, 0, 3).getTime())).toBe("21 Dec, 00:03");
  });

  const page = (source_title: string | null | undefined): ExtractPayload =>
    ({ html: "<p>x</p>", source_url: null, source_title }) as ExtractPayload;

  it.each([
    ["a short title", "Docs", "Docs", "Docs"],
    ["an 80-unit title", "t".repeat(80), "t".repeat(50), "t".repeat(80)],
    ["no title", null, "Extracted page", "Extracted page"],
    ["an absent title", undefined, "Extracted page", "Extracted page"],
    ["an empty title", "", "", ""],
  ])("%s", (_, title, sessionTitle, fallback) => {
    expect(extractSessionTitle(page(title))).toBe(sessionTitle);
    expect(extractFallbackTitle(page(title))).toBe(fallback);
  });
});
