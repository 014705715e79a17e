// Copied subtrees, kept for the run, pasted as new atoms into any session. Entries
// hold copies of content and relative positions, never references to the source.
import { childIndex } from "../services/atomTree";
import { stampInOrder } from "../services/clock";
import { COLUMN_PITCH, ROW_PITCH } from "../services/layout";
import type { Atom, Position } from "../services/types";
import { atoms } from "./atoms.svelte";

export interface ClipboardItem {
  title: string;
  body: string;
  raw_content: string;
  children_parsed: boolean;
  noise: boolean;
  relevant?: boolean;
  unstructured?: boolean;
  depth: number;
  parentIndex: number | null;
  relX: number;
  relY: number;
}

export interface ClipboardEntry {
  atoms: ClipboardItem[];
  rootTitle: string;
  timestamp: number;
}

const ORIGIN: Position = { x: 0, y: 0 };

export class ClipboardStore {
  entries = $state<ClipboardEntry[]>([]);
  pendingDropIndex = $state<number | null>(null);
  hasContent = $derived(this.entries.length > 0);

  copy(atomId: string): void {
    const root = atoms.find(atomId);
    if (!root) return;
    const index = childIndex(atoms.atoms);
    const base = atoms.positions.get(root.id) ?? ORIGIN;
    const items: ClipboardItem[] = [];
    const seen = new Set<string>();
    // Breadth first, children in list order; the visited set ends a parent cycle.
    const queue: { atom: Atom; parentIndex: number | null }[] = [{ atom: root, parentIndex: null }];
    for (let head = 0; head < queue.length; head++) {
      const { atom, parentIndex } = queue[head];
      if (seen.has(atom.id)) continue;
      seen.add(atom.id);
      const at = atoms.positions.get(atom.id) ?? ORIGIN;
      const item: ClipboardItem = {
        title: atom.title,
        body: atom.body,
        raw_content: atom.raw_content,
        children_parsed: atom.children_parsed,
        noise: atom.noise,
        depth: atom.depth - root.depth,
        parentIndex,
        relX: at.x - base.x,
        relY: at.y - base.y,
      };
      if (atom.relevant !== undefined) item.relevant = atom.relevant;
      if (atom.unstructured !== undefined) item.unstructured = atom.unstructured;
      items.push(item);
      const own = items.length - 1;
      for (const child of index.get(atom.id) ?? []) queue.push({ atom: child, parentIndex: own });
    }
    this.entries.push({ atoms: items, rootTitle: root.title, timestamp: Date.now() });
  }

  remove(index: number): void {
    if (index < 0 || index >= this.entries.length) return;
    this.entries.splice(index, 1);
    const pending = this.pendingDropIndex;
    if (pending === index) this.pendingDropIndex = null;
    else if (pending !== null && pending > index) this.pendingDropIndex = pending - 1;
  }

  startDrop(index: number): void {
    this.pendingDropIndex = index;
  }

  cancelDrop(): void {
    this.pendingDropIndex = null;
  }

  #build(
    entry: ClipboardEntry,
    sessionId: string,
    at: Position,
    parent: { id: string; depth: number } | null,
  ): Atom[] {
    const ids = entry.atoms.map(() => crypto.randomUUID());
    const built = entry.atoms.map((item, i): Atom => {
      const atom: Atom = {
        id: ids[i],
        title: item.title,
        body: item.body,
        parent_id: item.parentIndex === null ? (parent?.id ?? null) : ids[item.parentIndex],
        session_id: sessionId,
        timestamp: 0,
        noise: item.noise,
        depth: parent ? parent.depth + 1 + item.depth : item.depth,
        raw_content: item.raw_content,
        children_parsed: item.children_parsed,
        x: at.x + item.relX,
        y: at.y + item.relY,
      };
      if (item.relevant !== undefined) atom.relevant = item.relevant;
      if (item.unstructured !== undefined) atom.unstructured = item.unstructured;
      return atom;
    });
    stampInOrder(built);
    return built;
  }

  /** A free-standing copy of the entry with its copied atom at (x, y). */
  buildPasteAtoms(index: number, sessionId: string, x: number, y: number): Atom[] {
    const entry = this.entries[index];
    if (!entry) return [];
    return this.#build(entry, sessionId, { x, y }, null);
  }

  /** A copy of the entry hung under the parent, to the right of its children. */
  pasteAsChild(index: number, parentId: string, sessionId: string): Atom[] {
    const entry = this.entries[index];
    const parent = atoms.find(parentId);
    if (!entry || !parent) return [];
    const at = atoms.positions.get(parentId) ?? ORIGIN;
    const children = (childIndex(atoms.atoms).get(parentId) ?? []).filter((c) => c.id !== parentId);
    const x =
      children.length === 0
        ? at.x
        : Math.max(...children.map((c) => atoms.positions.get(c.id)?.x ?? at.x)) + COLUMN_PITCH;
    return this.#build(entry, sessionId, { x, y: at.y + ROW_PITCH }, parent);
  }
}

export const clipboard = new ClipboardStore();
