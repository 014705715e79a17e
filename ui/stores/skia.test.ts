import { beforeAll, describe, expect, it } from "vitest";
import {
  freshStores,
  makeAtom,
  makeSession,
  seedSession,
  type Stores,
} from "../tests/fakes/stores";
import { warmUp } from "../tests/fakes/session";

beforeAll(warmUp, 60_000);

async function withAtoms() {
  const stores = await freshStores();
  await seedSession(
    stores,
    ["a", "b", "c"].map((id) => makeAtom(id, { x: 0, y: 0 })),
  );
  stores.sessions.setActive("s1");
  return stores;
}

const stored = async (stores: Stores, session = "s1") => {
  await stores.settle();
  return (await stores.db.loadSkiaLinks(session))
    .map((l) => `${l.from_id}>${l.to_id}${l.note ? `:${l.note}` : ""}`)
    .sort();
};

describe("creating links", () => {
  it.each([
    ["an atom to itself", [["a", "a"]], []],
    [
      "B to A when A links to B",
      [
        ["a", "b"],
        ["b", "a"],
      ],
      ["a>b"],
    ],
    [
      "the same pair twice",
      [
        ["a", "b"],
        ["a", "b"],
      ],
      ["a>b"],
    ],
    [
      "two different pairs",
      [
        ["a", "b"],
        ["b", "c"],
      ],
      ["a>b", "b>c"],
    ],
  ])("linking %s", async (_, pairs, expected) => {
    const stores = await withAtoms();
    for (const [from, to] of pairs) await stores.skia.createLink(from, to, "s1");
    expect(stores.skia.sessionLinks.map((l) => `${l.from_id}>${l.to_id}`).sort()).toEqual(expected);
    expect(await stored(stores)).toEqual(expected);
  });

  it("keeps a link whose storage failed in memory and passes the failure on", async () => {
    const stores = await withAtoms();
    stores.run.sql.failWhen((q) => q.includes("skia_links"), "locked");
    await expect(stores.skia.createLink("a", "b", "s1")).rejects.toBe("locked");
    expect(stores.skia.links).toHaveLength(1);
  });
});

describe("notes", () => {
  it.each([
    ["  why  ", "why", "a>b:why"],
    ["   ", undefined, "a>b"],
    ["", undefined, "a>b"],
  ])("the note %j is kept as %j", async (text, note, row) => {
    const stores = await withAtoms();
    await stores.skia.createLink("a", "b", "s1");
    await stores.skia.updateLinkNote(stores.skia.links[0].id, "first");
    await stores.skia.updateLinkNote(stores.skia.links[0].id, text);
    expect(stores.skia.links[0].note).toBe(note);
    expect(await stored(stores)).toEqual([row]);
  });
});

describe("removing links", () => {
  it("removes every link that starts or ends at a deleted atom", async () => {
    const stores = await withAtoms();
    await stores.skia.createLink("a", "b", "s1");
    await stores.skia.createLink("c", "a", "s1");
    await stores.skia.createLink("b", "c", "s1");
    await stores.skia.deleteLinksForAtom("a");
    expect(stores.skia.links.map((l) => `${l.from_id}>${l.to_id}`)).toEqual(["b>c"]);
    expect(await stored(stores)).toEqual(["b>c"]);
    await stores.skia.deleteLink(stores.skia.links[0].id);
    expect(await stored(stores)).toEqual([]);
  });
});

describe("loading links", () => {
  async function withStoredLinks() {
    const stores = await withAtoms();
    await stores.db.saveSession(makeSession("s2"));
    for (const [id, from, to, session] of [
      ["l1", "a", "b", "s1"],
      ["l2", "a", "gone", "s1"],
      ["l3", "gone", "c", "s1"],
      ["o1", "x", "y", "s2"],
    ]) {
      await stores.db.saveSkiaLink({ id, from_id: from, to_id: to, session_id: session });
    }
    await stores.skia.loadLinks("s2");
    return stores;
  }

  it("purges the links with an end outside the atoms given", async () => {
    const stores = await withStoredLinks();
    await stores.skia.loadLinks("s1", new Set(["a", "b", "c"]));
    expect(stores.skia.links.map((l) => l.id).sort()).toEqual(["l1", "o1"]);
    expect(await stored(stores)).toEqual(["a>b"]);
  });

  it.each([
    ["an empty set of atoms", new Set<string>()],
    ["no set at all", undefined],
  ])("keeps every stored link when given %s", async (_, ids) => {
    const stores = await withStoredLinks();
    await stores.skia.loadLinks("s1", ids);
    expect(stores.skia.links.map((l) => l.id).sort()).toEqual(["l1", "l2", "l3", "o1"]);
    expect(await stored(stores)).toHaveLength(3);
  });

  it("leaves other sessions' links in memory as they were, and clears one session's", async () => {
    const stores = await withStoredLinks();
    await stores.skia.loadLinks("s1", new Set(["a", "b", "c"]));
    await stores.skia.loadLinks("s1", new Set(["a", "b", "c"]));
    expect(stores.skia.links.filter((l) => l.session_id === "s2").map((l) => l.id)).toEqual(["o1"]);
    expect(stores.skia.sessionLinks.map((l) => l.id)).toEqual(["l1"]);
    stores.skia.clearSession("s1");
    expect(stores.skia.links.map((l) => l.id)).toEqual(["o1"]);
  });
});
