import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { Atom } from "../services/types";
import { freshStores, makeAtom, positionOf, seedSession, type Stores } from "../tests/fakes/stores";
import { warmUp } from "../tests/fakes/session";

beforeAll(warmUp, 60_000);

const parser = vi.hoisted(() => ({
  deepParseWithModel: vi.fn(),
  exploreChain: vi.fn(),
  retryWithBetterModel: vi.fn(),
  expandHtmlAtom: vi.fn(),
}));

vi.mock("../services/parser/decomposition", async (importActual) => {
  const actual = await importActual<typeof import("../services/parser/decomposition")>();
  return { ...actual, ...parser };
});
vi.mock("../services/parser/expansion", async (importActual) => {
  const actual = await importActual<typeof import("../services/parser/expansion")>();
  return { ...actual, expandHtmlAtom: parser.expandHtmlAtom };
});

function child(parent: string, id: string, extra: Partial<Atom> = {}): Atom {
  return makeAtom(id, { parent_id: parent, depth: 2, raw_content: `text of ${id}`, ...extra });
}

// root ─ mid ─ target (raw content) ; also a hand-made atom without raw content
const tree = () => [
  makeAtom("root", { x: 0, y: 0, title: "Root", body: "root body" }),
  makeAtom("mid", { parent_id: "root", depth: 1, x: 0, y: 130, title: "Mid", body: "" }),
  makeAtom("target", {
    parent_id: "mid",
    depth: 2,
    x: 400,
    y: 100,
    raw_content: "Some  long\ntext",
    title: "Target",
    body: "b",
  }),
  makeAtom("hand", { x: 900, y: 0, title: "Hand made" }),
];

async function started() {
  const stores = await freshStores();
  await seedSession(stores, tree());
  return stores;
}

async function stored(stores: Stores, id: string) {
  await stores.settle();
  return (await stores.db.loadAtoms("s1")).find((a) => a.id === id);
}

beforeEach(async () => {
  const actual = await vi.importActual<typeof import("../services/parser/decomposition")>(
    "../services/parser/decomposition",
  );
  const actualExpansion = await vi.importActual<typeof import("../services/parser/expansion")>(
    "../services/parser/expansion",
  );
  parser.deepParseWithModel.mockReset();
  parser.exploreChain.mockReset();
  parser.retryWithBetterModel.mockReset().mockImplementation(actual.retryWithBetterModel);
  parser.expandHtmlAtom.mockReset().mockImplementation(actualExpansion.expandHtmlAtom);
});

describe("model decomposition", () => {
  it("adds the children in a column under the atom, stores them, marks it and records one step", async () => {
    const stores = await started();
    parser.deepParseWithModel.mockResolvedValue([
      child("target", "c1"),
      child("c1", "g", { depth: 3 }),
      child("target", "c2"),
    ]);
    await stores.atoms.deepParseAtom("target");
    const [, , context] = parser.deepParseWithModel.mock.calls[0];
    expect(context).toEqual({ parentTitle: "Mid", parentBody: "", ancestorTitles: ["Root"] });
    expect(["c1", "g", "c2"].map((id) => positionOf(stores, id))).toEqual([
      [400, 230],
      [400, 280],
      [400, 352],
    ]);
    expect(stores.atoms.lastDeepParseParentId).toBe("target");
    expect(stores.atoms.deepParsingIds.size).toBe(0);
    expect(stores.history._stack).toHaveLength(2);
    expect(await stored(stores, "target")).toMatchObject({ children_parsed: true });
    expect(await stored(stores, "g")).toMatchObject({ parent_id: "c1", x: 400, y: 280 });
    const times = (await stores.db.loadAtoms("s1")).slice(-3).map((a) => a.id);
    expect(times).toEqual(["c1", "g", "c2"]);
  });

  it("a second click while the first runs sends no second request", async () => {
    const stores = await started();
    let answer!: (atoms: Atom[]) => void;
    parser.deepParseWithModel.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const first = stores.atoms.deepParseAtom("target");
    expect(stores.atoms.deepParsingIds.has("target")).toBe(true);
    await stores.atoms.exploreSemantic("target");
    await stores.atoms.expandAtomMarkdown("target");
    answer([child("target", "c1")]);
    await first;
    expect(parser.deepParseWithModel).toHaveBeenCalledTimes(1);
    expect(stores.atoms.atoms.filter((a) => a.parent_id === "target")).toHaveLength(1);
  });

  it("an unreadable answer adds no child, marks the atom and is not offered again", async () => {
    const stores = await started();
    parser.deepParseWithModel.mockResolvedValue([
      child("target", "raw", { title: "Raw content", raw_content: " Some long text " }),
    ]);
    await stores.atoms.deepParseAtom("target");
    expect(stores.atoms.atoms).toHaveLength(4);
    expect(stores.atoms.find("target")?.children_parsed).toBe(true);
    expect(stores.atoms.lastDeepParseParentId).toBeNull();
    expect(stores.history._stack).toHaveLength(2);
    expect(await stored(stores, "target")).toMatchObject({ children_parsed: true });
    await stores.atoms.deepParseAtom("target");
    await stores.atoms.exploreSemantic("target");
    expect(parser.deepParseWithModel).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["an atom without raw content", "hand"],
    ["an atom that is not held", "ghost"],
  ])("does nothing for %s", async (_, id) => {
    const stores = await started();
    await stores.atoms.deepParseAtom(id);
    expect(parser.deepParseWithModel).not.toHaveBeenCalled();
  });

  it("gives a root no context", async () => {
    const stores = await started();
    stores.atoms.patchAtom("root", { raw_content: "root text" });
    parser.deepParseWithModel.mockResolvedValue([]);
    await stores.atoms.deepParseAtom("root");
    expect(parser.deepParseWithModel.mock.calls[0][2]).toBeUndefined();
  });

  it("a failed save ends the operation: children stay, no step, the guard is lifted", async () => {
    const stores = await started();
    parser.deepParseWithModel.mockResolvedValue([child("target", "c1")]);
    stores.run.sql.failWhen((q) => q.startsWith("INSERT OR REPLACE INTO atoms"), "disk full");
    await expect(stores.atoms.deepParseAtom("target")).rejects.toBe("disk full");
    expect(stores.atoms.find("c1")).toBeDefined();
    expect(stores.atoms.find("target")?.children_parsed).toBe(true);
    expect(stores.history._stack).toHaveLength(1);
    expect(stores.atoms.deepParsingIds.size).toBe(0);
  });

  it("stores the children and the parent's mark in one batch: a failed mark keeps none", async () => {
    const stores = await started();
    parser.deepParseWithModel.mockResolvedValue([child("target", "c1"), child("target", "c2")]);
    stores.run.sql.failWhen((q) => q.startsWith("UPDATE atoms SET children_parsed"), "disk I/O");
    await expect(stores.atoms.deepParseAtom("target")).rejects.toBe("disk I/O");
    stores.run.sql.failWhen(null);
    expect(await stored(stores, "c1")).toBeUndefined();
    expect(await stored(stores, "target")).toMatchObject({ children_parsed: false });
    expect(stores.atoms.lastDeepParseParentId).toBeNull();
  });

  it("records its step when the children are added, before a move made while they are stored", async () => {
    const stores = await freshStores({
      latency: (call) => (String(call.args.query ?? "").startsWith("INSERT") ? 30 : 0),
    });
    await seedSession(stores, tree());
    parser.deepParseWithModel.mockResolvedValue([child("target", "c1")]);
    const expanding = stores.atoms.deepParseAtom("target");
    // A card moved while the children are being stored is a step of its own, in between.
    await Promise.resolve();
    await Promise.resolve();
    stores.atoms.setPosition("hand", 1, 1);
    await expanding;
    expect(stores.atoms.lastDeepParseParentId).toBe("target");
    const [, expansion, move] = stores.history._stack;
    expect(expansion.atoms.some((a) => a.id === "c1")).toBe(true);
    expect(expansion.positions.get("hand")).toEqual({ x: 900, y: 0 });
    expect(move.positions.get("hand")).toEqual({ x: 1, y: 1 });
  });

  it("a parser failure ends the operation before the atom is marked", async () => {
    const stores = await started();
    parser.deepParseWithModel.mockRejectedValue(new Error("bug"));
    await expect(stores.atoms.deepParseAtom("target")).rejects.toThrow("bug");
    expect(stores.atoms.find("target")?.children_parsed).toBe(false);
    expect(stores.atoms.deepParsingIds.size).toBe(0);
  });

  it("an atom deleted while the model runs gets no orphan children", async () => {
    const stores = await started();
    let answer!: (atoms: Atom[]) => void;
    parser.deepParseWithModel.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const running = stores.atoms.deepParseAtom("target");
    stores.atoms.deleteAtomWithDescendants("target");
    answer([child("target", "c1")]);
    await running;
    expect(stores.atoms.find("c1")).toBeUndefined();
    expect(await stored(stores, "c1")).toBeUndefined();
  });
});

describe("chain exploration", () => {
  it("runs on a hand-made atom, repeatably, with the ancestors as chain", async () => {
    const stores = await started();
    parser.exploreChain.mockImplementation(async (atom: Atom) => [
      child(atom.id, crypto.randomUUID(), { depth: atom.depth + 1 }),
    ]);
    await stores.atoms.exploreSyntactic("hand");
    await stores.atoms.exploreSyntactic("hand");
    expect(stores.atoms.atoms.filter((a) => a.parent_id === "hand")).toHaveLength(2);
    expect(parser.exploreChain.mock.calls[0][1]).toEqual([]);
    expect(stores.atoms.lightningTarget?.atomId).toBe("hand");
    await stores.atoms.exploreSyntactic("target");
    expect(parser.exploreChain.mock.calls[2][1]).toEqual([
      { title: "Root", text: "root body" },
      { title: "Mid", text: "Mid" },
    ]);
  });
});

describe("rule-based expansions", () => {
  it("Markdown without headings or bullets adds nothing and marks the atom", async () => {
    const stores = await started();
    await stores.atoms.expandAtomMarkdown("target");
    expect(stores.atoms.atoms).toHaveLength(4);
    expect(await stored(stores, "target")).toMatchObject({ children_parsed: true });
  });

  it("Markdown bullets become children", async () => {
    const stores = await started();
    stores.atoms.patchAtom("target", { raw_content: "- **One**: first\n- **Two**: second" });
    await stores.atoms.expandAtomMarkdown("target");
    expect(
      stores.atoms.atoms.filter((a) => a.parent_id === "target").map((a) => [a.title, a.depth]),
    ).toEqual([
      ["One", 3],
      ["Two", 3],
    ]);
  });

  it("HTML expansion drops a first atom that repeats the whole text and hangs its children on the atom", async () => {
    const stores = await started();
    const whole = child("target", "w", { depth: 3, raw_content: "Some long text" });
    parser.expandHtmlAtom.mockReturnValue([
      whole,
      child("w", "s1", { depth: 4 }),
      child("s1", "s1a", { depth: 5 }),
      child("target", "other", { depth: 3 }),
    ]);
    await stores.atoms.expandAtomHtml("target");
    const added = stores.atoms.atoms.slice(4).map((a) => [a.id, a.parent_id, a.depth]);
    expect(added).toEqual([
      ["s1", "target", 3],
      ["s1a", "s1", 4],
      ["other", "target", 3],
    ]);
  });

  it("HTML expansion of plain prose adds nothing and marks the atom", async () => {
    const stores = await started();
    await stores.atoms.expandAtomHtml("target");
    expect(stores.atoms.atoms).toHaveLength(4);
    expect(stores.atoms.find("target")?.children_parsed).toBe(true);
  });
});

describe("unstructured roots", () => {
  it("a retry in manual mode shows the failure text at once, without a model call", async () => {
    const stores = await started();
    const fetchSpy = vi.spyOn(globalThis, "fetch");
    stores.atoms.patchAtom("root", { unstructured: true });
    await stores.atoms.retryUnstructured("root");
    expect(fetchSpy).not.toHaveBeenCalled();
    fetchSpy.mockRestore();
    expect(stores.atoms.find("root")).toMatchObject({
      unstructured: true,
      body: "Sonnet could not detect structure either. Use Explore to parse manually.",
    });
    expect(stores.atoms.retryingIds.size).toBe(0);
  });

  it("a successful retry adds the sections, stores them and records one step", async () => {
    const stores = await started();
    stores.atoms.patchAtom("root", { unstructured: true });
    parser.retryWithBetterModel.mockResolvedValue([
      child("root", "sec1", { depth: 1 }),
      child("root", "sec2", { depth: 1 }),
    ]);
    await stores.atoms.retryUnstructured("root");
    expect(stores.atoms.find("root")).toMatchObject({
      unstructured: false,
      body: "",
      children_parsed: true,
    });
    expect(stores.atoms.lastDeepParseParentId).toBeNull();
    expect(stores.history._stack).toHaveLength(2);
    expect(await stored(stores, "sec2")).toBeDefined();
    expect(await stored(stores, "root")).toMatchObject({ children_parsed: true });
    await stores.atoms.retryUnstructured("root");
    expect(parser.retryWithBetterModel).toHaveBeenCalledTimes(1);
  });

  it("dismissing accepts the atom unchanged but for its body", async () => {
    const stores = await started();
    stores.atoms.patchAtom("root", { unstructured: true });
    stores.atoms.dismissUnstructured("root");
    expect(stores.atoms.find("root")).toMatchObject({ unstructured: false, body: "" });
  });
});
