import { describe, expect, it } from "vitest";
import {
  atomFileMembers,
  atomFromRow,
  atomValues,
  ATOM_COLUMNS,
  readsBackAs,
  storedAlike,
} from "./atomColumns";
import { atomWith } from "../fixtures/atoms";
import type { SqlRow } from "./sqlPlugin";
import type { Atom } from "../types";

// A row as the plugin answers it for the bound values: each column by its name.
function rowOf(values: ReturnType<typeof atomValues>): SqlRow {
  return Object.fromEntries(ATOM_COLUMNS.map((c, i) => [c.name, values[i]]));
}

describe("the atom's columns", () => {
  const placed = atomWith({
    id: "b",
    parent_id: "a",
    depth: 2,
    noise: true,
    children_parsed: true,
    raw_content: "<p>raw</p>",
    x: 1.5,
    y: -2,
    color: "rgba(1,2,3,0.50)",
  });

  it.each([
    ["a root without a position or colour", atomWith({ id: "a" })],
    ["a placed, coloured child", placed],
  ])("%s reads back as it was stored", (_, atom) => {
    expect(atomFromRow(rowOf(atomValues(atom)))).toEqual(atom);
  });

  it("stores the defaults of a bare record and reads NULLs back as absent", () => {
    const bare = { id: "c", session_id: "s", timestamp: 3 } as Atom;
    expect(atomFromRow(rowOf(atomValues(bare)))).toEqual(
      atomWith({ id: "c", title: "", session_id: "s", timestamp: 3 }),
    );
  });

  // Every stored field, changed alone, makes the record one to write again.
  const changes: [string, Partial<Atom>][] = [
    ["title", { title: "other" }],
    ["body", { body: "other" }],
    ["parent_id", { parent_id: "z" }],
    ["session_id", { session_id: "other" }],
    ["timestamp", { timestamp: 9 }],
    ["noise", { noise: false }],
    ["depth", { depth: 3 }],
    ["raw_content", { raw_content: "" }],
    ["children_parsed", { children_parsed: false }],
    ["x", { x: 0 }],
    ["y", { y: 0 }],
    ["color", { color: null }],
  ];
  it("has a change for every stored column but the id, and a value in each for the placed atom", () => {
    const stored = ATOM_COLUMNS.map((c) => c.name).filter((name) => name !== "id");
    expect(changes.map(([name]) => name).sort()).toEqual([...stored].sort());
    expect(stored.filter((name) => placed[name] === undefined)).toEqual([]);
  });

  it.each(changes)("a changed %s stores differently", (_, change) => {
    expect(storedAlike(placed, { ...placed, ...change })).toBe(false);
  });

  // What a session read again keeps: the place is the position map's to compare.
  it.each(changes)("a held record with a changed %s reads back differently", (name, change) => {
    const read = atomFromRow(rowOf(atomValues(placed)));
    const held = { ...placed, ...change };
    expect(readsBackAs(held, read)).toBe(name === "x" || name === "y");
  });

  it.each([
    ["alike", {}, true],
    ["with the relevant mark", { relevant: true }, false],
    ["marked unstructured", { unstructured: false }, false],
  ])("a held record %s against what is read", (_, change, expected) => {
    for (const atom of [placed, atomWith({ id: "a" })]) {
      const read = atomFromRow(rowOf(atomValues(atom)));
      expect(readsBackAs({ ...atom, ...change }, read)).toBe(expected);
    }
  });

  it.each([
    ["marks kept in memory only", { relevant: true, unstructured: true }],
    ["an absent position against a null one", { x: null, y: null }],
  ])("%s store alike", (_, change) => {
    const bare = atomWith({ id: "a" });
    expect(storedAlike(bare, { ...bare, ...change })).toBe(true);
  });

  it("writes a session file's members with both flags after the timestamp", () => {
    expect(Object.keys(atomFileMembers(placed))).toEqual([
      ...["id", "title", "body", "parent_id", "session_id", "timestamp"],
      ...["noise", "children_parsed", "depth", "raw_content", "x", "y", "color"],
    ]);
    const root = atomFileMembers(atomWith({ id: "a", parent_id: undefined as never }));
    expect(root.parent_id).toBeNull();
    expect(["x", "y", "color"].filter((name) => name in root)).toEqual([]);
  });
});
