// New atoms: one record maker, and the tree built from a list of section items.

import { nextTimestamp } from "./clock";
import type { Atom, SectionItem } from "./types";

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
  const ids = items.map(() => crypto.randomUUID());
  const depths = items.map(() => baseDepth);
  const parents: (number | null)[] = items.map(() => null);
  const hasChildren = items.map(() => false);
  items.forEach((item, index) => {
    const p = item.parent_index;
    if (typeof p !== "number" || !Number.isInteger(p) || p < 0 || p >= index) return;
    parents[index] = p;
    hasChildren[p] = true;
    depths[index] = depths[p] + 1;
  });
  return items.map((item, index) => {
    const parent = parents[index];
    return newAtom({
      id: ids[index],
      title: item.title,
      body: "",
      parent_id: parent === null ? parentAtomId : ids[parent],
      session_id: sessionId,
      depth: depths[index],
      raw_content: item.raw_content,
      children_parsed: hasChildren[index],
    });
  });
}
