import { describe, expect, it } from "vitest";
import { listMemo } from "./listMemo";

describe("listMemo", () => {
  it("works a value out again only for another list or another companion value", () => {
    const calls: string[] = [];
    const sum = listMemo((list: number[], offset: number) => {
      calls.push(`${list.join("+")}@${offset}`);
      return list.reduce((a, b) => a + b, offset);
    });
    const a = [1, 2];
    const b = [1, 2];
    const steps: [number[], number, number][] = [
      [a, 0, 3],
      [a, 0, 3],
      [b, 0, 3],
      [a, 10, 13],
      [a, 10, 13],
      [a, 0, 3],
    ];
    for (const [list, offset, expected] of steps) expect(sum(list, offset)).toBe(expected);
    // Only the first use of each (list, offset) pair computed; a second list kept its own.
    expect(calls).toEqual(["1+2@0", "1+2@0", "1+2@10", "1+2@0"]);
    expect(sum(b, 0)).toBe(3);
    expect(calls).toHaveLength(4);
  });
});
