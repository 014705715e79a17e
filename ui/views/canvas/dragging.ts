// Card dragging: the grab offset, the provisional place under the pointer, the
// group of a group drag and the positions committed at the drop.
import type { Atom, Position } from "../../services/types";
import type { PositionEntry } from "../../stores/atoms.svelte";
import type { PositionLookup } from "./field";
import type { Box, Scroll } from "./navigation";

/** Window pixels from the press at which a drag starts (and a long press is abandoned beyond). */
export const DRAG_THRESHOLD = 5;
export const LONG_PRESS_MS = 500;
export const ARM_VIBRATION_MS = 30;

const ORIGIN: Position = { x: 0, y: 0 };

export interface ViewFrame {
  container: Pick<Box, "left" | "top">;
  scroll: Scroll;
  zoom: number;
  padX: number;
  padY: number;
}

export interface Group {
  members: string[];
  offsets: Map<string, Position>;
}

export function distance(a: Position, b: Position): number {
  return Math.hypot(a.x - b.x, a.y - b.y);
}

/** The press point's offset from the card's top-left corner, in scroll pixels. */
export function grabOffset(client: Position, at: Position | undefined, view: ViewFrame): Position {
  const p = at ?? ORIGIN;
  return {
    x: client.x - view.container.left + view.scroll.left - (p.x + view.padX) * view.zoom,
    y: client.y - view.container.top + view.scroll.top - (p.y + view.padY) * view.zoom,
  };
}

/** Atom coordinates of the card whose grab point is under the pointer. */
export function dragPosition(client: Position, grab: Position, view: ViewFrame): Position {
  return {
    x: (client.x - view.container.left + view.scroll.left - grab.x) / view.zoom - view.padX,
    y: (client.y - view.container.top + view.scroll.top - grab.y) / view.zoom - view.padY,
  };
}

/**
 * The descendants of the pressed atom within the session's atoms, depth first in
 * pre-order, each with its offset from the pressed atom's stored position.
 */
export function groupOf(
  sessionAtoms: readonly Atom[],
  pressedId: string,
  positions: PositionLookup,
): Group {
  const lists = new Map<string, Atom[]>();
  for (const atom of sessionAtoms) {
    if (atom.parent_id == null) continue;
    const siblings = lists.get(atom.parent_id);
    if (siblings) siblings.push(atom);
    else lists.set(atom.parent_id, [atom]);
  }
  const base = positions.get(pressedId) ?? ORIGIN;
  const members: string[] = [];
  const offsets = new Map<string, Position>();
  const seen = new Set([pressedId]);
  const stack = [...(lists.get(pressedId) ?? [])].reverse();
  while (stack.length > 0) {
    const atom = stack.pop()!;
    if (seen.has(atom.id)) continue;
    seen.add(atom.id);
    members.push(atom.id);
    const at = positions.get(atom.id) ?? ORIGIN;
    offsets.set(atom.id, { x: at.x - base.x, y: at.y - base.y });
    const children = lists.get(atom.id) ?? [];
    for (let i = children.length - 1; i >= 0; i--) stack.push(children[i]);
  }
  return { members, offsets };
}

/** Where each member goes when the pressed atom is at `at`. */
export function memberPlaces(at: Position, group: Group): PositionEntry[] {
  return group.members.map((id) => {
    const d = group.offsets.get(id) ?? ORIGIN;
    return { id, x: at.x + d.x, y: at.y + d.y };
  });
}

/** The positions a group drop stores: the pressed atom first, then its members in order. */
export function groupDrop(pressedId: string, at: Position, group: Group): PositionEntry[] {
  return [{ id: pressedId, x: at.x, y: at.y }, ...memberPlaces(at, group)];
}
