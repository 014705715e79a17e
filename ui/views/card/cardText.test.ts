import { describe, expect, it } from "vitest";
import { hasDistinctBody, isExpandable, shownTitle } from "./cardText";

describe("shownTitle", () => {
  it.each([
    { title: "a".repeat(60), shown: "a".repeat(60) },
    { title: "a".repeat(61), shown: `${"a".repeat(60)}…` },
    // Counted in UTF-16 units: each emoji takes two.
    { title: "😀".repeat(31), shown: `${"😀".repeat(30)}…` },
    { title: "", shown: "" },
    { title: null, shown: "" },
  ])("$title → $shown", ({ title, shown }) => {
    expect(shownTitle(title)).toBe(shown);
  });
});

describe("hasDistinctBody", () => {
  it.each([
    { title: "Intro", body: "  Intro \n", distinct: false },
    { title: "Intro", body: "   ", distinct: false },
    { title: "Intro", body: "More about it", distinct: true },
    { title: "", body: "text", distinct: true },
  ])("$body against $title: $distinct", ({ title, body, distinct }) => {
    expect(hasDistinctBody({ title, body })).toBe(distinct);
  });
});

describe("isExpandable", () => {
  const base = { raw_content: "text", children_parsed: false, unstructured: false };
  it.each([
    { name: "raw content, not parsed, no children", atom: base, children: false, yes: true },
    { name: "with children", atom: base, children: true, yes: false },
    {
      name: "children parsed",
      atom: { ...base, children_parsed: true },
      children: false,
      yes: false,
    },
    { name: "no raw content", atom: { ...base, raw_content: "" }, children: false, yes: false },
    { name: "unstructured", atom: { ...base, unstructured: true }, children: false, yes: false },
  ])("$name", ({ atom, children, yes }) => {
    expect(isExpandable(atom, children)).toBe(yes);
  });
});
