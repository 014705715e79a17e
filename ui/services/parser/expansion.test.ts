// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { shapeOf } from "../fixtures/atomShape";
import { atomWith } from "../fixtures/atoms";
import { expandHtmlAtom, expandMarkdownAtom } from "./expansion";

const SESSION = "session-1";
const EXPANDED = { x: "X" };

function expandMarkdown(raw: string, depth = 1) {
  return shapeOf(
    expandMarkdownAtom(atomWith({ id: "x", title: "X", depth, raw_content: raw }), SESSION),
    EXPANDED,
  );
}

function expandHtml(raw: string, depth = 1) {
  return shapeOf(
    expandHtmlAtom(atomWith({ id: "x", title: "X", depth, raw_content: raw }), SESSION),
    EXPANDED,
  );
}

const child = (title: string, raw: string, depth = 2, parent = "X", parsed = false) => ({
  title,
  parent,
  depth,
  raw,
  parsed,
});

const long = "A".repeat(75);

describe("expandMarkdownAtom", () => {
  it.each([
    [
      "## heading with ### sub-headings: one child per sub-heading, lead text dropped",
      "## Costs\nlead\n### Rent\nhigh\n#### Deposit\ntwo months\n### Food\ncheap",
      [child("Rent", "### Rent\nhigh\n#### Deposit\ntwo months"), child("Food", "### Food\ncheap")],
    ],
    [
      "## heading with further ## headings only: the bullets decide",
      "## One\n- first point\n## Two\n  * second point",
      [child("first point", "first point"), child("second point", "second point")],
    ],
    [
      "no own heading: the search starts at ##",
      "intro\n## A\na\n## B\nb",
      [child("A", "## A\na"), child("B", "## B\nb")],
    ],
    [
      "a level skipped: the first level with headings wins",
      "## Top\n#### Deep one\nx\n#### Deep two\ny",
      [child("Deep one", "#### Deep one\nx"), child("Deep two", "#### Deep two\ny")],
    ],
    [
      "a labelled bullet and a plain one",
      "Notes\n- **Price**: 10 euros\n+ plain item text",
      [child("Price", "10 euros"), child("plain item text", "plain item text")],
    ],
    ["a label with nothing after it keeps the item text", "- *Alone*", [child("Alone", "*Alone*")]],
    [
      "a colon inside the asterisks is no label",
      "- **Price:** 10 euros",
      [child("**Price:** 10 euros", "**Price:** 10 euros")],
    ],
    ["a numbered list without bullets", "1. one\n2. two", []],
    ["plain text", "nothing to cut here", []],
    [
      "titles of 75 characters keep their first 60",
      `lead\n### ${long}\ntext\n\n`,
      [child("A".repeat(60), `### ${long}\ntext`)],
    ],
    ["a bullet of 75 characters", `- ${long}`, [child("A".repeat(60), long)]],
    [
      "an emoji across the cut ends the title before it",
      `- ${"A".repeat(59)}😀 and more\n- next`,
      [child("A".repeat(59), `${"A".repeat(59)}😀 and more`), child("next", "next")],
    ],
  ])("%s", (_case, raw, expected) => {
    expect(expandMarkdown(raw)).toEqual(expected);
  });

  it("builds the children one level below the atom", () => {
    expect(expandMarkdown("- a point", 4)).toEqual([child("a point", "a point", 5)]);
  });
});

describe("expandHtmlAtom", () => {
  it("gives the section again first, its blocks and sub-sections under it, and their blocks below", () => {
    const raw =
      "<h2>Section</h2><p>Paragraph before</p><h3>Sub</h3><p>Sub paragraph</p><ul><li>Sub item</li></ul>";
    expect(expandHtml(raw)).toEqual([
      child("Section", "<h2>Section</h2><p>Paragraph before</p>", 2, "X", true),
      child("Paragraph before", "Paragraph before", 3, "Section"),
      child(
        "Sub",
        "<h3>Sub</h3><p>Sub paragraph</p><ul><li>Sub item</li></ul>",
        3,
        "Section",
        true,
      ),
      child("Sub paragraph", "Sub paragraph", 4, "Sub"),
      child("Sub item", "Sub item", 4, "Sub"),
    ]);
  });

  it("splits Markdown content by its # and ## sections", () => {
    expect(expandHtml("# One\na\n## Two\nb")).toEqual([
      child("One", "# One\na"),
      child("Two", "## Two\nb"),
    ]);
  });

  it.each([
    ["plain prose", "Just some prose.", "Just some prose."],
    ["a chat transcript", "User: hi\nAssistant: hello", "User: hi Assistant: hello"],
    ["a block tag that does not make HTML", "<div>in a <b>box</b></div>", "in a box"],
    ["tags with no text", "<div></div>", "<div></div>"],
  ])("copies the atom's title and text for %s", (_case, raw, body) => {
    const [only, ...rest] = expandHtmlAtom(
      atomWith({ id: "x", title: "X", depth: 1, raw_content: raw }),
      SESSION,
    );
    expect(rest).toEqual([]);
    expect(only).toMatchObject({
      title: "X",
      body,
      raw_content: raw,
      parent_id: "x",
      depth: 2,
      noise: false,
      children_parsed: false,
    });
  });
});
