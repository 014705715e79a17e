// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { settings } from "../../stores/settings.svelte";
import { shapeOf } from "../fixtures/atomShape";
import {
  buildAtomTree,
  deriveRootTitle,
  detectContentType,
  parseContent,
  splitChatTurns,
  splitHtmlBlocks,
  splitHtmlSections,
  splitMarkdownSections,
  stripHtml,
} from "./parser";

const SESSION = "session-1";

beforeEach(() =>
  Object.assign(settings, { parserMode: "manual", accurateNoise: false, syntacticDeep: false }),
);

async function parse(mode: string, text: string, fallback = "Fallback", includeNoise = true) {
  settings.parserMode = mode;
  return parseContent(text, SESSION, fallback, includeNoise);
}

describe("parseContent", () => {
  it("mode ai splits at # and ## headings, all children siblings at depth 1", async () => {
    const text = "# Plan\n\nOverview.\n\n## Costs\nTwo euros.\n\n## Risks\nNone.";
    const atoms = await parse("ai", text);
    expect(shapeOf(atoms)).toEqual([
      { title: "Plan", parent: null, depth: 0, raw: text, parsed: true },
      { title: "Plan", parent: "Plan", depth: 1, raw: "# Plan\n\nOverview.", parsed: false },
      { title: "Costs", parent: "Plan", depth: 1, raw: "## Costs\nTwo euros.", parsed: false },
      { title: "Risks", parent: "Plan", depth: 1, raw: "## Risks\nNone.", parsed: false },
    ]);
    expect(
      atoms.every((atom) => atom.body === "" && atom.session_id === SESSION && !atom.noise),
    ).toBe(true);
    expect(atoms[1].parent_id).toBe(atoms[0].id);
    expect(new Set(atoms.map((atom) => atom.id)).size).toBe(4);
    expect(atoms[0].id).toMatch(
      /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
    );
  });

  it.each([
    [
      "no heading",
      "Sure!\nThe answer is forty-two, as computed.",
      "The answer is forty-two, as computed.",
    ],
    ["only ### headings", "### Deeper heading\nbody text here", "Deeper heading"],
  ])(
    "mode ai with %s gives one Intro child holding the whole answer",
    async (_case, text, rootTitle) => {
      const atoms = await parse("ai", text);
      expect(shapeOf(atoms)).toEqual([
        { title: rootTitle, parent: null, depth: 0, raw: text, parsed: true },
        { title: "Intro", parent: rootTitle, depth: 1, raw: text, parsed: false },
      ]);
    },
  );

  it("mode syntactic nests HTML headings h1 h2 h3 h2 by level", async () => {
    const html = "<h1>A</h1><p>a</p><h2>B</h2><p>b</p><h3>C</h3><p>c</p><h2>D</h2><p>d</p>";
    expect(shapeOf(await parse("syntactic", html, "Page"))).toEqual([
      { title: "Page", parent: null, depth: 0, raw: html, parsed: true },
      { title: "A", parent: "Page", depth: 1, raw: "<h1>A</h1><p>a</p>", parsed: true },
      { title: "B", parent: "A", depth: 2, raw: "<h2>B</h2><p>b</p>", parsed: true },
      { title: "C", parent: "B", depth: 3, raw: "<h3>C</h3><p>c</p>", parsed: false },
      { title: "D", parent: "A", depth: 2, raw: "<h2>D</h2><p>d</p>", parsed: false },
    ]);
  });

  it("mode syntactic with syntacticDeep adds the blocks of each section under it", async () => {
    settings.syntacticDeep = true;
    const html = "<h2>Section</h2><ul><li>alpha</li><li>abc</li></ul><p>twelve chars</p>";
    expect(shapeOf(await parse("syntactic", html, "Page")).slice(1)).toEqual([
      { title: "Section", parent: "Page", depth: 1, raw: html, parsed: true },
      { title: "alpha", parent: "Section", depth: 2, raw: "alpha", parsed: false },
      { title: "twelve chars", parent: "Section", depth: 2, raw: "twelve chars", parsed: false },
    ]);
  });

  it("mode syntactic splits a chat transcript by turn", async () => {
    const text = "User: What is 2+2?\nAssistant:  It is 4.\nIt always is.";
    expect(shapeOf(await parse("syntactic", text, "Chat")).slice(1)).toEqual([
      {
        title: "User: What is 2+2?",
        parent: "Chat",
        depth: 1,
        raw: "User: What is 2+2?",
        parsed: false,
      },
      {
        title: "Assistant: It is 4.\nIt always is.",
        parent: "Chat",
        depth: 1,
        raw: "Assistant:  It is 4.\nIt always is.",
        parsed: false,
      },
    ]);
  });

  it("mode syntactic splits Markdown and keeps the fallback title", async () => {
    const atoms = await parse("syntactic", "# Title\ntext\n## Next\nmore", "From the page");
    expect(atoms.map((atom) => atom.title)).toEqual(["From the page", "Title", "Next"]);
  });

  it.each([
    ["syntactic", "Plain prose without any structure at all."],
    ["manual", "# Heading\n\n## Section\ntext"],
    ["no-such-mode", "# Heading\n\n## Section\ntext"],
  ])("mode %s on %j gives the root alone, unstructured", async (mode, text) => {
    const atoms = await parse(mode, text, "Fallback");
    expect(atoms).toHaveLength(1);
    expect(atoms[0]).toMatchObject({
      unstructured: true,
      children_parsed: false,
      depth: 0,
      parent_id: null,
    });
    expect(atoms[0].title).toBe(mode === "syntactic" ? "Fallback" : "Heading");
  });

  it("drops filler before splitting when noise is excluded", async () => {
    const text = "Sure!\n\n# Plan\n\nDo it now.\n\nLet me know if you have any questions.";
    const atoms = await parse("ai", text, "Fallback", false);
    expect(atoms[0].raw_content).toBe("# Plan\n\nDo it now.");
    expect(atoms.slice(1).map((atom) => atom.raw_content)).toEqual(["# Plan\n\nDo it now."]);
    const kept = await parse("ai", text, "Fallback", true);
    expect(kept[0].raw_content).toBe(text);
  });

  it("parses a page with a script and an onerror handler without running either", async () => {
    // Either would mark the live document if it ran. A script inserted into the
    // live page runs at once in this environment, so by the time the parser
    // answers it would have; jsdom fetches no image, so the handler is checked
    // in the browser alone.
    settings.syntacticDeep = true;
    const mark = (name: string) => `document.documentElement.setAttribute('data-${name}', 'ran')`;
    const html =
      `<h1>Page</h1><script>${mark("script")}</script>` +
      `<p>Some text <img src="x:broken" onerror="${mark("handler")}"></p>` +
      "<ul><li>first item</li></ul>";
    const atoms = await parse("syntactic", html, "Imported");
    expect(document.documentElement.getAttribute("data-script")).toBeNull();
    expect(document.documentElement.getAttribute("data-handler")).toBeNull();
    expect(document.body.innerHTML).toBe("");
    expect(atoms.map((atom) => atom.title)).toEqual([
      "Imported",
      "Page",
      "Some text",
      "first item",
    ]);
  });
});

describe("detectContentType", () => {
  it.each([
    ["<p>para</p>\nUser: hi", "html"],
    ["<H2 class=x>t</H2>", "html"],
    ["<article>x</article>", "html"],
    ["<pre>code</pre>", "text"],
    ["intro\nhuman : hello", "chat"],
    ["AI: yes", "chat"],
    ["Users: many", "text"],
    ["### Three", "markdown"],
    ["#### Four", "text"],
    ["#hashtag", "text"],
    ["plain words", "text"],
  ])("%j is %s", (text, type) => {
    expect(detectContentType(text)).toBe(type);
  });
});

describe("stripHtml", () => {
  it.each([
    ["one<br>two", "one two"],
    ["  <b>bold</b>\n\n text  ", "bold text"],
    ["a &amp;lt; b", "a < b"],
    ["&lt;tag&gt; &apos;q&apos; &quot;d&quot;", "<tag> 'q' \"d\""],
    ["keep&nbsp;this &#39;", "keep&nbsp;this &#39;"],
    ["<p></p>", ""],
  ])("%j becomes %j", (html, text) => {
    expect(stripHtml(html)).toBe(text);
  });
});

describe("splitHtmlSections", () => {
  it("takes the text before the first heading as Introduction and skips empty pieces", () => {
    expect(splitHtmlSections("<div>lead</div>\n<h2 id=x>One</h2>text<h3></h3>")).toEqual([
      { title: "Introduction", raw_content: "<div>lead</div>" },
      { title: "One", raw_content: "<h2 id=x>One</h2>text" },
    ]);
  });

  it("hangs a heading under the nearest shallower one and restarts after a higher level", () => {
    const items = splitHtmlSections("<h2>first</h2><h1>top</h1><h3>deep</h3><h2>mid</h2>");
    expect(items.map((item) => [item.title, item.parent_index])).toEqual([
      ["first", undefined],
      ["top", undefined],
      ["deep", 1],
      ["mid", 1],
    ]);
  });

  it("titles a section by the heading's text, closed by any level, and treats an unclosed one as Introduction", () => {
    expect(splitHtmlSections("<h2>A <em>b</em> &amp; c</h3>x").map((i) => i.title)).toEqual([
      "A b & c",
    ]);
    expect(splitHtmlSections("<h2>never closed")).toEqual([
      { title: "Introduction", raw_content: "<h2>never closed" },
    ]);
  });
});

describe("splitHtmlBlocks", () => {
  it("takes direct list items, paragraphs, quotes and pre blocks of more than three characters", () => {
    const html =
      "<h2>Head</h2><section><div><p>nested paragraph</p></div></section>" +
      "<ol><li>item <b>one</b></li><li>two</li><li><ul><li>inner</li></ul>outer</li></ol>" +
      "<blockquote><p>quoted text</p></blockquote><pre>  code  </pre>loose text<span>span text</span>";
    expect(splitHtmlBlocks(html, 4)).toEqual(
      ["nested paragraph", "item one", "innerouter", "quoted text", "code"].map((text) => ({
        title: text,
        raw_content: text,
        parent_index: 4,
      })),
    );
  });

  it("gives nothing for a heading alone", () => {
    expect(splitHtmlBlocks("  <h3>Only</h3>  ", 0)).toEqual([]);
  });
});

describe("splitChatTurns", () => {
  it("drops text before the first turn and empty turns", () => {
    expect(splitChatTurns("preamble words\nHuman: hi\nAI:\nUSER : bye")).toEqual([
      { title: "Human: hi", raw_content: "Human: hi" },
      { title: "USER: bye", raw_content: "USER : bye" },
    ]);
  });

  it("keeps a leading line that is itself a word and a colon", () => {
    expect(splitChatTurns("Note: read this\nUser: ok").map((item) => item.title)).toEqual([
      "Note: read this",
      "User: ok",
    ]);
  });
});

describe("splitMarkdownSections", () => {
  it("cuts at # and ## only, with the text before as Intro", () => {
    expect(splitMarkdownSections("lead\n# One\n### sub\n## Two\n#### deep\n#NoSpace")).toEqual([
      { title: "Intro", raw_content: "lead" },
      { title: "One", raw_content: "# One\n### sub" },
      { title: "Two", raw_content: "## Two\n#### deep\n#NoSpace" },
    ]);
  });
});

describe("deriveRootTitle", () => {
  it.each([
    ["## Second level first\n# Later", "Second level first"],
    ["<h1 class=t>The <i>page</i></h1>", "The page"],
    ["SURE, here it is\n**Okinawa travel guide**\n  Real first line  ", "Real first line"],
    ["short\nHere's the plan for you\n`A line long enough`", "A line long enough"],
    ["ok\n12345678", "Fallback"],
    ["", "Fallback"],
    ["### too deep\nplain line that counts", "plain line that counts"],
  ])("%j is titled %j", (text, title) => {
    expect(deriveRootTitle(text, "Fallback")).toBe(title);
  });
});

describe("buildAtomTree", () => {
  it("nests items by parent index with depths from the base and marks parents", () => {
    const items = [
      { title: "a", raw_content: "A" },
      { title: "b", raw_content: "B", parent_index: 0 },
      { title: "c", raw_content: "C", parent_index: 1 },
      { title: "d", raw_content: "D", parent_index: 5 },
      { title: "e", raw_content: "E", parent_index: 4 },
    ];
    const atoms = buildAtomTree(items, SESSION, "parent-atom", 3);
    expect(shapeOf(atoms, { "parent-atom": "P" })).toEqual([
      { title: "a", parent: "P", depth: 3, raw: "A", parsed: true },
      { title: "b", parent: "a", depth: 4, raw: "B", parsed: true },
      { title: "c", parent: "b", depth: 5, raw: "C", parsed: false },
      { title: "d", parent: "P", depth: 3, raw: "D", parsed: false },
      { title: "e", parent: "P", depth: 3, raw: "E", parsed: false },
    ]);
  });
});
