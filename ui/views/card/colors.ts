// The colour palette of a card and the fading of a colour down the descendants.
import type { Atom } from "../../services/types";

export interface PaletteColor {
  label: string;
  value: string;
}

export const PALETTE: readonly PaletteColor[] = [
  { label: "Dark red", value: "#7a1a1a" },
  { label: "Dark blue", value: "#1b3464" },
  { label: "Terracotta", value: "#b85c38" },
  { label: "Green", value: "#25d366" },
  { label: "Ochre", value: "#c8861a" },
  { label: "Azure", value: "#2b7fd4" },
];

export const LEAST_FADE_ALPHA = 0.12;
const FADE_RATE = 0.72;

const HEX = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/;
const FUNCTIONAL =
  /^rgba?\(\s*(\d+(?:\.\d+)?)\s*,\s*(\d+(?:\.\d+)?)\s*,\s*(\d+(?:\.\d+)?)\s*(?:,\s*[\d.]+\s*)?\)$/;

/** The red, green and blue of a colour a fade can start from; none for anything else. */
export function baseComponents(color: string | null | undefined): [number, number, number] | null {
  if (!color) return null;
  const hex = HEX.exec(color);
  if (hex) return [parseInt(hex[1], 16), parseInt(hex[2], 16), parseInt(hex[3], 16)];
  const functional = FUNCTIONAL.exec(color);
  if (functional) return [Number(functional[1]), Number(functional[2]), Number(functional[3])];
  return null;
}

export function fadeAlpha(generation: number): number {
  return Math.max(LEAST_FADE_ALPHA, FADE_RATE ** generation);
}

export function fadedColor([r, g, b]: [number, number, number], generation: number): string {
  return `rgba(${r},${g},${b},${fadeAlpha(generation).toFixed(2)})`;
}

export interface ColorChange {
  id: string;
  color: string | null;
}

/**
 * The colours the descendants of the atom get, depth first in store order: the
 * atom's colour fading by generation, or none when it has no usable colour.
 */
export function fadePlan(list: readonly Atom[], atomId: string): ColorChange[] {
  const atom = list.find((a) => a.id === atomId);
  if (!atom) return [];
  const base = atom.color ? baseComponents(atom.color) : null;
  const children = new Map<string, Atom[]>();
  for (const a of list) {
    if (a.parent_id === null) continue;
    const siblings = children.get(a.parent_id);
    if (siblings) siblings.push(a);
    else children.set(a.parent_id, [a]);
  }
  const plan: ColorChange[] = [];
  // Guards against a parent cycle brought in by a file.
  const visited = new Set([atomId]);
  const walk = (id: string, generation: number) => {
    for (const child of children.get(id) ?? []) {
      if (visited.has(child.id)) continue;
      visited.add(child.id);
      plan.push({ id: child.id, color: base ? fadedColor(base, generation) : null });
      walk(child.id, generation + 1);
    }
  };
  walk(atomId, 1);
  return plan;
}
