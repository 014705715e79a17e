// The re-arrangement of an expansion's new children by their rendered heights:
// a column under the parent (a row for a clustered parent), each child's subtree
// moved along with it, and the parent's later siblings pushed down out of the way.
import { childIndex, type ChildIndex } from "../../services/atomTree";
import { CARD_WIDTH, CLUSTER_GAP, ROW_PITCH } from "../../services/layout";
import type { Atom, Position } from "../../services/types";
import type { PositionEntry } from "../../stores/atoms.svelte";
import type { PositionLookup } from "./field";

export const SUBTREE_GAP = 15;
export const ROW_STEP = CARD_WIDTH + CLUSTER_GAP;
/** Height counted for an atom whose card is not drawn. */
export const RELAYOUT_UNDRAWN_HEIGHT = 40;

export interface RelayoutInput {
  atoms: readonly Atom[];
  positions: PositionLookup;
  clustered: ReadonlySet<string>;
  parentId: string;
  /** The card's rendered height, or undefined when it is not drawn. */
  heightOf: (id: string) => number | undefined;
}

/** The planned updates in planning order, or null when there is nothing to arrange. */
export function planExpansionLayout(input: RelayoutInput): PositionEntry[] | null {
  const { atoms, positions, parentId } = input;
  const parent = atoms.find((a) => a.id === parentId);
  const anchor = positions.get(parentId);
  const children = atoms.filter((a) => a.parent_id === parentId && a.id !== parentId && !a.noise);
  if (!parent || !anchor || children.length === 0) return null;
  // Array sort is stable: equal y keep their store order.
  const sorted = [...children].sort(
    (a, b) => (positions.get(a.id)?.y ?? 0) - (positions.get(b.id)?.y ?? 0),
  );

  if (input.clustered.has(parentId)) {
    const n = sorted.length;
    return sorted.map((child, i) => ({
      id: child.id,
      x: anchor.x + (i - (n - 1) / 2) * ROW_STEP,
      y: anchor.y + ROW_PITCH,
    }));
  }

  const index = childIndex(atoms);
  const planned = new Map<string, Position>();
  const updates: PositionEntry[] = [];
  const plan = (id: string, at: Position) => {
    planned.set(id, at);
    updates.push({ id, x: at.x, y: at.y });
  };
  const current = (id: string) => planned.get(id) ?? positions.get(id);

  let cursor = anchor.y + ROW_PITCH;
  for (const child of sorted) {
    const oldY = positions.get(child.id)?.y ?? cursor;
    plan(child.id, { x: anchor.x, y: cursor });
    const shift = cursor - oldY;
    if (shift !== 0) shiftBelow(index, child.id, shift, current, plan);
    cursor = subtreeBottom(index, child.id, current, input.heightOf) + SUBTREE_GAP;
  }

  const siblings = atoms.filter(
    (a) =>
      a.session_id === parent.session_id &&
      a.id !== parentId &&
      (a.parent_id ?? null) === (parent.parent_id ?? null) &&
      (positions.get(a.id)?.y ?? 0) > anchor.y,
  );
  if (siblings.length > 0) {
    const top = Math.min(...siblings.map((a) => positions.get(a.id)?.y ?? 0));
    const push = Math.max(0, cursor - top);
    if (push > 0) {
      const seen = new Set<string>();
      const queue = siblings.map((a) => a.id);
      for (let i = 0; i < queue.length; i++) {
        const id = queue[i];
        if (seen.has(id)) continue;
        seen.add(id);
        const at = positions.get(id);
        if (at) plan(id, { x: at.x, y: at.y + push });
        for (const child of index.get(id) ?? []) queue.push(child.id);
      }
    }
  }
  return updates;
}

// Every descendant with a current position moves down by `amount`; one without a
// position is skipped together with its own descendants.
function shiftBelow(
  index: ChildIndex,
  id: string,
  amount: number,
  current: (id: string) => Position | undefined,
  plan: (id: string, at: Position) => void,
): void {
  const seen = new Set([id]);
  const stack = [...(index.get(id) ?? [])].reverse();
  while (stack.length > 0) {
    const atom = stack.pop()!;
    if (seen.has(atom.id)) continue;
    seen.add(atom.id);
    const at = current(atom.id);
    if (!at) continue;
    plan(atom.id, { x: at.x, y: at.y + amount });
    stack.push(...[...(index.get(atom.id) ?? [])].reverse());
  }
}

function subtreeBottom(
  index: ChildIndex,
  id: string,
  current: (id: string) => Position | undefined,
  heightOf: (id: string) => number | undefined,
): number {
  const seen = new Set<string>();
  const bottom = (atomId: string): number => {
    if (seen.has(atomId)) return 0;
    seen.add(atomId);
    const at = current(atomId);
    if (!at) return 0;
    let lowest = at.y + (heightOf(atomId) ?? RELAYOUT_UNDRAWN_HEIGHT);
    for (const child of index.get(atomId) ?? []) lowest = Math.max(lowest, bottom(child.id));
    return lowest;
  };
  return bottom(id);
}
