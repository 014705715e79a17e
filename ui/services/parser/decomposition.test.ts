import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { settings } from "../../stores/settings.svelte";
import { usage } from "../../stores/usage.svelte";
import { shapeOf } from "../fixtures/atomShape";
import { atomWith } from "../fixtures/atoms";
import {
  errorReply,
  FakeVendorServer,
  startFakeVendors,
  stopFakeVendors,
  textReply,
  type FakeReply,
} from "../fixtures/fakeVendorServer";
import {
  buildAtomsFromModel,
  chainPrompt,
  deepParseWithModel,
  exploreChain,
  extractFirstLevelFallback,
  retryWithBetterModel,
  SEMANTIC_TOP_LEVEL_PROMPT,
  sectionPrompt,
  STRUCTURE_EXTRACTOR_PROMPT,
  TOP_LEVEL_PROMPT,
} from "./decomposition";
import { parseContent } from "./parser";

const SESSION = "session-1";
let fake: FakeVendorServer;

beforeAll(async () => void (fake = await startFakeVendors()));
afterAll(() => stopFakeVendors(fake));
beforeEach(() => {
  fake.reset();
  usage.resetLifetime();
  vi.spyOn(console, "error").mockImplementation(() => {});
  Object.assign(settings, {
    parserProvider: "claude",
    parserModel: "claude-haiku-4-5-20251001",
    parserMode: "ai",
    anthropicKey: "k",
    openaiKey: "k",
    googleKey: "k",
  });
});

const says = (text: string, cut = false): FakeReply => textReply("anthropic", text, { cut });
const systemOf = (index: number) => fake.requests[index].body.system;

describe("extractFirstLevelFallback", () => {
  it.each([
    ["ai", TOP_LEVEL_PROMPT],
    ["syntactic", TOP_LEVEL_PROMPT],
    ["semantic", SEMANTIC_TOP_LEVEL_PROMPT],
  ])("in mode %s asks with its prompt and reads a fenced answer", async (mode, prompt) => {
    fake.answer(
      says(
        '```json\n[{"title":"One","raw_content":"first"},{"title":"Two","raw_content":"second"}]\n```',
      ),
    );
    expect(await extractFirstLevelFallback("the text", mode)).toEqual([
      { title: "One", raw_content: "first" },
      { title: "Two", raw_content: "second" },
    ]);
    expect(systemOf(0)).toBe(prompt);
    expect(fake.requests[0].body.messages).toEqual([{ role: "user", content: "the text" }]);
  });

  it("asks the given model in place of parserModel", async () => {
    fake.answer(says('[{"title":"A","raw_content":"a"}]'));
    await extractFirstLevelFallback("t", "ai", "claude-sonnet-4-20250514");
    expect(fake.requests[0].body.model).toBe("claude-sonnet-4-20250514");
  });

  it("takes members as they come and skips elements that are not objects", async () => {
    fake.answer(says('[{"title":7},"stray",null,{"raw_content":"only text","extra":1}]'));
    expect(await extractFirstLevelFallback("t", "ai")).toEqual([
      { title: "7", raw_content: "" },
      { title: "", raw_content: "only text" },
    ]);
  });

  it.each([
    ["an empty array", says("[]"), false],
    ["an object", says('{"title":"x"}'), false],
    ["an array of non-objects", says("[1, 2]"), false],
    ["text that is not JSON", says("Here are the sections: ..."), true],
    ["an answer cut off at the limit", says('[{"title":"A","raw_content":"a"}]', true), true],
    ["a vendor error", errorReply(400, "bad request"), true],
  ])("answers none for %s, with one call", async (_case, reply, logged) => {
    fake.answer(reply);
    expect(await extractFirstLevelFallback("t", "ai")).toBeNull();
    expect(fake.requests).toHaveLength(1);
    expect(vi.mocked(console.error).mock.calls.length > 0).toBe(logged);
  });

  it("logs a failure with its message", async () => {
    settings.anthropicKey = "";
    await extractFirstLevelFallback("t", "ai");
    expect(console.error).toHaveBeenCalledWith(
      "[atom-parser] extractFirstLevelFallback failed —",
      "No Anthropic API key configured. Add it in Settings.",
    );
  });
});

describe("retryWithBetterModel", () => {
  const root = atomWith({ id: "root", title: "Root", raw_content: "the whole text" });

  it.each([
    ["claude", "claude-sonnet-4-20250514", "/v1/messages"],
    ["gpt", "gpt-4o", "/v1/chat/completions"],
  ])("with %s asks %s and hangs the sections under the root", async (provider, model, path) => {
    settings.parserProvider = provider;
    const answer = '[{"title":"S1","raw_content":"one"},{"title":"S2","raw_content":"two"}]';
    fake.answer(provider === "claude" ? says(answer) : textReply("openai", answer));
    const atoms = await retryWithBetterModel(root, SESSION);
    expect(fake.requests[0].path).toBe(path);
    expect(fake.requests[0].body.model).toBe(model);
    expect(shapeOf(atoms!, { root: "Root" })).toEqual([
      { title: "S1", parent: "Root", depth: 1, raw: "one", parsed: false },
      { title: "S2", parent: "Root", depth: 1, raw: "two", parsed: false },
    ]);
  });

  it("with gemini asks gemini-2.5-pro", async () => {
    settings.parserProvider = "gemini";
    fake.answer(textReply("google", "[]"));
    expect(await retryWithBetterModel(root, SESSION)).toBeNull();
    expect(fake.requests[0].path).toBe("/v1beta/models/gemini-2.5-pro:generateContent");
  });

  it("in mode manual answers none without a call", async () => {
    settings.parserMode = "manual";
    expect(await retryWithBetterModel(root, SESSION)).toBeNull();
    expect(fake.requests).toHaveLength(0);
  });

  it("uses the current mode's prompt", async () => {
    settings.parserMode = "semantic";
    await retryWithBetterModel(root, SESSION);
    expect(systemOf(0)).toBe(SEMANTIC_TOP_LEVEL_PROMPT);
  });
});

describe("deepParseWithModel", () => {
  const atom = atomWith({
    id: "a",
    title: "Costs",
    depth: 2,
    raw_content: "## Costs\n- rent\n- food",
  });
  const items = '[{"title":"rent","body":"- rent","parent_id":null,"noise":false}]';
  const rawContentChild = [
    { title: "Raw content", parent: "Costs", depth: 3, raw: atom.raw_content, parsed: false },
  ];
  const run = () => deepParseWithModel(atom, SESSION);

  it("sends the raw content with the structure prompt and builds the items at depth + 1", async () => {
    fake.answer(says(items));
    const atoms = await run();
    expect(fake.requests[0].body.messages[0].content).toBe(atom.raw_content);
    expect(systemOf(0)).toBe(STRUCTURE_EXTRACTOR_PROMPT);
    expect(shapeOf(atoms, { a: "Costs" })).toEqual([
      { title: "rent", parent: "Costs", depth: 3, raw: "- rent", parsed: false },
    ]);
    expect(atoms[0].body).toBe("- rent");
  });

  it("in mode semantic uses the section prompt with the context", async () => {
    settings.parserMode = "semantic";
    fake.answer(says(items));
    await deepParseWithModel(atom, SESSION, {
      parentTitle: "Plan",
      parentBody: "",
      ancestorTitles: [],
    });
    expect(systemOf(0)).toBe(
      sectionPrompt("Costs", { parentTitle: "Plan", parentBody: "", ancestorTitles: [] }),
    );
  });

  it.each([
    ["a fenced answer", [says("```json\n" + items + "\n```")], 1, "rent"],
    [
      "a think block then a fence",
      [says("<think>hmm</think>```json\n" + items + "\n```")],
      1,
      "rent",
    ],
    [
      "a line break between think block and fence, then JSON",
      [says("<think>hmm</think>\n```json\n[]\n```"), says(items)],
      2,
      "rent",
    ],
    ["prose, then JSON", [says("I think the atoms are…"), says(items)], 2, "rent"],
    ["an object twice", [says('{"title":"x"}'), says('{"title":"x"}')], 2, "Raw content"],
    ["a cut-off answer, then JSON", [says(items, true), says(items)], 2, "rent"],
  ] as [string, FakeReply[], number, string][])(
    "reads %s",
    async (_case, replies, requests, title) => {
      fake.answer(...replies);
      const atoms = await run();
      expect(fake.requests).toHaveLength(requests);
      expect(atoms.map((a) => a.title)).toEqual([title]);
    },
  );

  it("falls back to the Raw content child when both answers are cut off", async () => {
    fake.answer(says(items, true), says(items, true));
    expect(shapeOf(await run(), { a: "Costs" })).toEqual(rawContentChild);
    expect(fake.requests).toHaveLength(2);
  });

  it("falls back at once, without a second call, when the call fails", async () => {
    fake.answer(errorReply(400, "bad"));
    const atoms = await run();
    expect(fake.requests).toHaveLength(1);
    expect(shapeOf(atoms, { a: "Costs" })).toEqual(rawContentChild);
    expect(atoms[0]).toMatchObject({ body: atom.raw_content, noise: false, parent_id: "a" });
  });

  it("answers an empty list for an empty array", async () => {
    fake.answer(says("[]"));
    expect(await run()).toEqual([]);
  });

  it("reads the provider anew for the second attempt", async () => {
    fake.answer({ ...says("not json"), delayMs: 100 }, textReply("openai", items));
    const pending = run();
    await vi.waitFor(() => expect(fake.requests).toHaveLength(1));
    settings.parserProvider = "gpt";
    expect((await pending).map((a) => a.title)).toEqual(["rent"]);
    expect(fake.requests[1].path).toBe("/v1/chat/completions");
  });
});

describe("buildAtomsFromModel", () => {
  it.each([
    ["null, 0 and 7", [null, 0, 7], ["P", "a", "P"]],
    ["an item naming itself", [null, 1, 1], ["P", "P", "b"]],
    ["two items naming each other", [1, 0, 0], ["P", "a", "a"]],
    ["a cycle of three with a tail", [null, 3, 1, 2, 3], ["P", "P", "b", "c", "d"]],
    ["values that are not positions", [-1, 0.5, "0", true, 2], ["P", "P", "P", "P", "c"]],
  ])("parents for %s", (_case, parentIds, parents) => {
    const items = parentIds.map((parent_id, index) => ({
      title: "abcde"[index],
      body: `body ${index}`,
      parent_id,
    }));
    const atoms = buildAtomsFromModel(items, SESSION, 4, "decomposed");
    expect(shapeOf(atoms, { decomposed: "P" }).map((a) => a.parent)).toEqual(parents);
    expect(atoms.every((a) => a.depth === 4 && !a.children_parsed)).toBe(true);
    // Every chain of parents reaches the decomposed atom.
    const byId = new Map(atoms.map((a) => [a.id, a]));
    for (const start of atoms) {
      let at: string | null = start.id;
      for (let steps = 0; at !== "decomposed"; steps++) {
        expect(steps).toBeLessThan(atoms.length);
        at = byId.get(at!)!.parent_id;
      }
    }
  });

  it("reads noise, body and raw content, with absent members empty or false", () => {
    const atoms = buildAtomsFromModel(
      [{ title: "filler", body: "Hope it helps", noise: true }, { title: "bare" }, 42],
      SESSION,
      1,
      "p",
    );
    expect(
      atoms.map(({ title, body, raw_content, noise, session_id }) => ({
        title,
        body,
        raw_content,
        noise,
        session_id,
      })),
    ).toEqual([
      {
        title: "filler",
        body: "Hope it helps",
        raw_content: "Hope it helps",
        noise: true,
        session_id: SESSION,
      },
      { title: "bare", body: "", raw_content: "", noise: false, session_id: SESSION },
      { title: "", body: "", raw_content: "", noise: false, session_id: SESSION },
    ]);
  });
});

describe("exploreChain", () => {
  const atom = atomWith({
    id: "c",
    title: "Rent",
    depth: 2,
    raw_content: "<p>Rent is <b>high</b></p>",
  });
  const chain = [
    { title: "Plan", text: "Plan" },
    { title: "Costs", text: "What it costs" },
  ];

  it("sends the unstripped text with the chain prompt", async () => {
    fake.answer(says('[{"title":"Deposit","body":"two months"}]'));
    const atoms = await exploreChain(atom, chain, SESSION);
    expect(fake.requests[0].body.messages[0].content).toBe(atom.raw_content);
    expect(systemOf(0)).toBe(chainPrompt(chain, { title: "Rent", text: "Rent is high" }));
    expect(shapeOf(atoms, { c: "Rent" })).toEqual([
      { title: "Deposit", parent: "Rent", depth: 3, raw: "two months", parsed: false },
    ]);
  });

  it("tries again after a failed call", async () => {
    fake.answer(errorReply(400, "bad"), says("[]"));
    expect(await exploreChain(atom, chain, SESSION)).toEqual([]);
    expect(fake.requests).toHaveLength(2);
  });

  it.each([
    ["two failed calls", [errorReply(400, "bad"), errorReply(400, "bad")]],
    ["two unreadable answers", [says("nope"), says('{"a":1}')]],
    ["two cut-off answers", [says("[]", true), says("[]", true)]],
  ])("after %s answers one child holding the atom's own text", async (_case, replies) => {
    fake.answer(...replies);
    const atoms = await exploreChain(atom, chain, SESSION);
    expect(fake.requests).toHaveLength(2);
    expect(atoms).toHaveLength(1);
    expect(atoms[0]).toMatchObject({
      title: "Rent",
      body: "Rent is high",
      raw_content: atom.raw_content,
      parent_id: "c",
      depth: 3,
      noise: false,
      children_parsed: false,
    });
  });

  it("uses the title as the text of an atom without raw content", async () => {
    settings.anthropicKey = "";
    const bare = atomWith({ id: "h", title: "Hand-made", depth: 0 });
    const atoms = await exploreChain(bare, [], SESSION);
    expect(atoms[0]).toMatchObject({ title: "Hand-made", body: "Hand-made", raw_content: "" });
  });
});

describe("prompts built per call", () => {
  it.each([
    ["no context", undefined, []],
    [
      "a parent that is the root",
      { parentTitle: "Root", parentBody: "Root", ancestorTitles: [] },
      [
        "",
        "CONTEXT (use only to resolve references — do not include in output):",
        'Parent atom title: "Root"',
      ],
    ],
    [
      "a deeper parent with a body",
      { parentTitle: "Costs", parentBody: "What it costs", ancestorTitles: ["Plan", "Money"] },
      [
        "",
        "CONTEXT (use only to resolve references — do not include in output):",
        "Ancestor chain (root → parent): Plan → Money",
        'Parent atom title: "Costs"',
        'Parent atom body: "What it costs"',
      ],
    ],
  ])("sectionPrompt with %s", (_case, context, contextLines) => {
    const lines = sectionPrompt("Rent", context).split("\n");
    expect(lines[0]).toBe(
      'You receive a text chunk belonging to the section titled "Rent". Decompose it into atomic conceptual units — each atom is one clear, self-contained idea or fact.',
    );
    expect(lines.slice(1, 1 + contextLines.length)).toEqual(contextLines);
    expect(lines.slice(1 + contextLines.length, 4 + contextLines.length)).toEqual([
      "",
      "RULES:",
      "- Do NOT rephrase, summarize, or invent content",
    ]);
    expect(lines).toHaveLength(13 + contextLines.length);
    expect(lines.at(-1)).toBe(
      'Schema: [{"title":"...","body":"...","parent_id":null,"noise":false}]',
    );
  });

  it("chainPrompt numbers the chain and asks for the last node", () => {
    const lines = chainPrompt(
      [
        { title: "Plan", text: "Plan" },
        { title: "Costs", text: "" },
      ],
      { title: "Rent", text: "Rent is high" },
    ).split("\n");
    expect(lines.slice(2, 8)).toEqual([
      "CHAIN (from root to current node):",
      "[0] Plan",
      "[1] Costs",
      "[2] Rent: Rent is high",
      "",
      "Decompose node [2] into child atoms. Each child is one clear, self-contained idea or sub-topic derived from that node's content.",
    ]);
    expect(lines).toHaveLength(18);
  });
});

describe("parseContent in mode semantic", () => {
  beforeEach(() => Object.assign(settings, { parserMode: "semantic", accurateNoise: false }));

  it("strips an HTML page before titling and asks the model for the sections", async () => {
    fake.answer(
      says(
        '[{"title":"Intro","raw_content":"Hello world"},{"title":"Body","raw_content":"More text"}]',
      ),
    );
    const atoms = await parseContent(
      "<h2>Hello</h2><p>world &amp; more</p>",
      SESSION,
      "Page",
      true,
    );
    expect(fake.requests[0].body.messages[0].content).toBe("Hello world & more");
    expect(systemOf(0)).toBe(SEMANTIC_TOP_LEVEL_PROMPT);
    expect(shapeOf(atoms)).toEqual([
      {
        title: "Hello world & more",
        parent: null,
        depth: 0,
        raw: "Hello world & more",
        parsed: true,
      },
      { title: "Intro", parent: "Hello world & more", depth: 1, raw: "Hello world", parsed: false },
      { title: "Body", parent: "Hello world & more", depth: 1, raw: "More text", parsed: false },
    ]);
  });

  it.each([
    ["fails", errorReply(500, "down", { "x-should-retry": "false" })],
    ["finds no structure", says("[]")],
  ])("leaves the root alone and unstructured when the model %s", async (_case, reply) => {
    fake.answer(reply);
    const atoms = await parseContent("Sure\nA line of plain prose.", SESSION, "Page", true);
    expect(atoms).toHaveLength(1);
    expect(atoms[0]).toMatchObject({
      title: "A line of plain prose.",
      unstructured: true,
      children_parsed: false,
    });
  });

  it("runs the accurate noise pass before the sections when asked", async () => {
    settings.accurateNoise = true;
    fake.answer(
      says("Clean text here."),
      says('[{"title":"Only","raw_content":"Clean text here."}]'),
    );
    const atoms = await parseContent("Sure!\n\nNoisy text here.", SESSION, "Page", false);
    expect(fake.requests.map((r) => r.body.messages[0].content)).toEqual([
      "Noisy text here.",
      "Clean text here.",
    ]);
    expect(atoms.map((a) => a.title)).toEqual(["Clean text here.", "Only"]);
    expect(usage.sessionParserInput).toBe(22);
  });
});
