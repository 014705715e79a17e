import { describe, expect, it } from "vitest";
import type { Atom, Position } from "../../services/types";
import { atomListIndex } from "./listIndex";
import {
  centreScroll,
  fieldPoint,
  fitCentre,
  visibleCentre,
  wheelZoom,
  zoomScroll,
} from "./navigation";
import { atom } from "./fixtures/atoms";

function steps(from: number, deltaY: number, count: number): (number | null)[] {
  const out: (number | null)[] = [];
  let zoom = from;
  for (let i = 0; i < count; i++) {
    const next = wheelZoom(zoom, deltaY);
    out.push(next);
    if (next !== null) zoom = next;
  }
  return out;
}

describe("wheel zoom", () => {
  it("reaches 0.15 after eleven steps down and 2 after thirteen up; beyond a bound nothing changes", () => {
    const down = steps(1, 100, 12);
    expect(down[10]).toBe(0.15);
    expect(down[11]).toBeNull();
    const up = steps(1, -100, 14);
    expect(up[12]).toBe(2);
    expect(up[13]).toBeNull();
    expect(up[0]).toBe(1.08);
  });

  it("zooms in on a purely horizontal movement", () => {
    expect(wheelZoom(1, 0)).toBe(1.08);
  });

  it.each([
    [1, 1.08, { left: 300, top: 120 }, 40, 70],
    [0.5, 0.42, { left: 0, top: 0 }, 600, 300],
    [2, 1.92, { left: 5000, top: 3100 }, 1, 1],
  ])("keeps the field point under the pointer from %d to %d", (from, to, scroll, px, py) => {
    const container = { left: 100, top: 50 };
    const before = fieldPoint(container.left + px, container.top + py, container, scroll, from);
    const next = zoomScroll(scroll, px, py, from, to);
    const after = fieldPoint(container.left + px, container.top + py, container, next, to);
    expect(after.x).toBeCloseTo(before.x, 9);
    expect(after.y).toBeCloseTo(before.y, 9);
  });
});

describe("fitCentre", () => {
  const positions = (entries: Record<string, [number, number]>) =>
    new Map<string, Position>(Object.entries(entries).map(([id, [x, y]]) => [id, { x, y }]));
  const list = [atom("r1"), atom("c", "r1"), atom("r2")];

  it("boxes the root cards only, each 260 by 80", () => {
    const at = positions({ r1: [0, 0], c: [5000, 5000], r2: [300, 100] });
    // box 0..560 by 0..180
    expect(fitCentre(atomListIndex(list).roots, list, at, 800, 800)).toEqual({ x: 1080, y: 890 });
  });

  it("falls back to every card when none is a root, and to nothing without positions", () => {
    const orphans = [atom("a", "x"), atom("b", "a")];
    expect(fitCentre([], orphans, positions({ b: [100, 0] }), 0, 0)).toEqual({ x: 230, y: 40 });
    const roots = atomListIndex(list).roots;
    expect(fitCentre(roots, list, positions({ c: [1, 1] }), 0, 0)).toBeNull();
  });
});

describe("centring and the visible centre", () => {
  it("centreScroll puts the field point in the middle of the container", () => {
    expect(centreScroll(1000, 800, 0.5, 600, 400)).toEqual({ left: 200, top: 200 });
  });

  it("the visible centre at zoom 0.5 is the atom point shown in the middle", () => {
    const scroll = { left: 200, top: 100 };
    const c = visibleCentre(scroll, 600, 400, 0.5, 800, 800);
    expect(c).toEqual({ x: 200, y: -200 });
    // Back to the container: (c + pad) × zoom − scroll is the container's middle.
    expect([(c.x + 800) * 0.5 - scroll.left, (c.y + 800) * 0.5 - scroll.top]).toEqual([300, 200]);
  });
});
