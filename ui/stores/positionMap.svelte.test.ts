// @vitest-environment jsdom
import { flushSync } from "svelte";
import { describe, expect, it } from "vitest";
import { PositionMap } from "./positionMap.svelte";

describe("the position map", () => {
  it("keeps what a snapshot took while later changes make new maps", () => {
    const positions = new PositionMap();
    positions.set("a", { x: 1, y: 2 });
    const taken = positions.frozen;
    positions.setMany([
      ["a", { x: 5, y: 6 }],
      ["b", { x: 7, y: 8 }],
    ]);
    expect(positions.delete("missing")).toBe(false);
    expect(positions.delete("b")).toBe(true);
    expect(taken.get("a")).toEqual({ x: 1, y: 2 });
    expect(taken.has("b")).toBe(false);
    expect([...positions]).toEqual([["a", { x: 5, y: 6 }]]);
    positions.deleteMany(["a"]);
    expect(positions.size).toBe(0);
  });

  it("tells its readers of a batch once, and not a writer of what it replaced", () => {
    const positions = new PositionMap();
    const seen: (number | undefined)[] = [];
    const stop = $effect.root(() => {
      $effect(() => {
        seen.push(positions.get("a")?.x);
      });
      // Writes after reading the whole map for a snapshot: must not run itself again.
      $effect(() => {
        void positions.frozen;
        positions.set("w", { x: 0, y: 0 });
      });
    });
    flushSync();
    const before = seen.length;
    positions.setMany(
      Array.from({ length: 500 }, (_, i) => [i === 0 ? "a" : `n${i}`, { x: i + 1, y: 0 }]),
    );
    flushSync();
    expect(seen.slice(before)).toEqual([1]);
    stop();
  });
});
