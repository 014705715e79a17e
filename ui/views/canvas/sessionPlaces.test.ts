import { describe, expect, it } from "vitest";
import { PersistentMap } from "../../stores/persistentMap";
import type { Position } from "../../services/types";
import { makeAtom } from "../../tests/fakes/stores";
import type { PositionLookup } from "./field";
import { sessionPlaces } from "./sessionPlaces";

const at = (x: number, y: number): Position => ({ x, y });
// What the canvas reads: the places of the list's own atoms.
const entries = (map: PositionLookup, ids = ["a", "b", "unplaced"]) =>
  Object.fromEntries(
    ids.flatMap((id) => {
      const p = map.get(id);
      return p ? [[id, [p.x, p.y]]] : [];
    }),
  );

describe("the shown session's places", () => {
  const list = [makeAtom("a"), makeAtom("b"), makeAtom("unplaced")];
  const held = PersistentMap.from([
    ["a", at(1, 1)],
    ["b", at(2, 2)],
    ["other", at(9, 9)],
  ]);

  it.each([
    [
      "a move in the session",
      (p: PersistentMap<Position>) => p.set("a", at(5, 5)),
      { a: [5, 5], b: [2, 2] },
    ],
    [
      "a place given to an atom without one",
      (p: PersistentMap<Position>) => p.set("unplaced", at(3, 3)),
      { a: [1, 1], b: [2, 2], unplaced: [3, 3] },
    ],
    ["a place removed", (p: PersistentMap<Position>) => p.delete("b"), { a: [1, 1] }],
    [
      "a batch of many, inside and outside",
      (p: PersistentMap<Position>) =>
        p.setMany(
          Array.from({ length: 500 }, (_, i) => [i === 7 ? "b" : `x${i}`, at(i, i)] as const),
        ),
      { a: [1, 1], b: [7, 7] },
    ],
    [
      "a batch taken in as a layer",
      (p: PersistentMap<Position>) =>
        p.withLayer(
          new Map(Array.from({ length: 500 }, (_, i) => [i === 9 ? "a" : `x${i}`, at(i, i)])),
        ),
      { a: [9, 9], b: [2, 2] },
    ],
  ])("follow %s, and only the session's", (_, change, expected) => {
    const first = sessionPlaces(null, list, held);
    expect(entries(first.map)).toEqual({ a: [1, 1], b: [2, 2] });
    const next = sessionPlaces(first, list, change(held));
    expect(next.map).not.toBe(first.map);
    expect(entries(next.map)).toEqual(expected);
    expect(entries(first.map)).toEqual({ a: [1, 1], b: [2, 2] });
  });

  it("stay the same map while only other sessions' places change, and follow a new list", () => {
    const first = sessionPlaces(null, list, held);
    expect(sessionPlaces(first, list, held)).toBe(first);
    const elsewhere = sessionPlaces(first, list, held.set("other", at(0, 0)).set("new", at(1, 2)));
    expect(elsewhere.map).toBe(first.map);
    const layered = held.withLayer(
      new Map(Array.from({ length: 300 }, (_, i) => [`y${i}`, at(i, 0)])),
    );
    expect(sessionPlaces(first, list, layered).map).toBe(first.map);
    const shorter = sessionPlaces(elsewhere, [list[1]], elsewhere.positions);
    expect(shorter.list).toEqual([list[1]]);
    expect(entries(shorter.map, ["b"])).toEqual({ b: [2, 2] });
  });
});
