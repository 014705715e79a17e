import { describe, expect, it } from "vitest";
import { atomFileMembers, atomFromRow, atomValues, ATOM_COLUMNS, storedAlike } from "./atomColumns";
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
  it.each(changes)("a changed %s stores differently", (_, change) => {
    expect(storedAlike(placed, { ...placed, ...change })).toBe(false);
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
