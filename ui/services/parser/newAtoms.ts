// New atoms: one record maker, and the tree built from a list of section items.

import { nextTimestamp } from "../clock";
import type { Atom, SectionItem } from "../types";

export interface NewAtomFields {
  title: string;
  body: string;
  parent_id: string | null;
  session_id: string;
  depth: number;
  raw_content: string;
  children_parsed: boolean;
  noise?: boolean;
  id?: string;
}

/** An atom with a new identifier and the current time, not yet placed or coloured. */
export function newAtom(fields: NewAtomFields): Atom {
  return {
    id: fields.id ?? crypto.randomUUID(),
    title: fields.title,
    body: fields.body,
    parent_id: fields.parent_id,
    session_id: fields.session_id,
    timestamp: nextTimestamp(),
    noise: fields.noise ?? false,
    depth: fields.depth,
    raw_content: fields.raw_content,
    children_parsed: fields.children_parsed,
  };
}

/**
 * One atom per item, in item order. Items without a parent hang under
 * `parentAtomId` at `baseDepth`; a parent index must name an earlier item
 * (as every splitter lists parents first), anything else counts as none.
 */
export function buildAtomTree(
  items: SectionItem[],
  sessionId: string,
  parentAtomId: string,
  baseDepth = 1,
): Atom[] {
  // One pass: every parent comes before its children, so its atom exists when
  // a child names it. Whole pages give tens of thousands of items, so nothing
  // is allocated per item beyond its atom.
  const tree: Atom[] = new Array(items.length);
  for (let index = 0; index < items.length; index++) {
    const item = items[index];
    const p = item.parent_index;
    const parent =
      typeof p === "number" && Number.isInteger(p) && p >= 0 && p < index ? tree[p] : null;
    if (parent) parent.children_parsed = true;
    tree[index] = {
      id: crypto.randomUUID(),
      title: item.title,
      body: "",
      parent_id: parent ? parent.id : parentAtomId,
      session_id: sessionId,
      timestamp: nextTimestamp(),
      noise: false,
      depth: parent ? parent.depth + 1 : baseDepth,
      raw_content: item.raw_content,
      children_parsed: false,
    };
  }
  return tree;
}
