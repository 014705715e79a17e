// The expansion operations of the atoms store: an atom turned into children by
// rules or by a model. The parser functions only answer new records; these guard
// against a second run on the same atom, add and store the children, mark the
// atom and record one undo step.
import { descendantsOf, childIndex } from "../services/atomTree";
import { stampInOrder } from "../services/clock";
import { saveExpansion } from "../services/storage/database";
import {
  deepParseWithModel,
  exploreChain,
  retryWithBetterModel,
} from "../services/parser/decomposition";
import { expandHtmlAtom, expandMarkdownAtom } from "../services/parser/expansion";
import type { Atom, ChainEntry, DecompositionContext } from "../services/types";
import type { AtomsStore } from "./atoms.svelte";

export const RETRY_FAILED_BODY =
  "Sonnet could not detect structure either. Use Explore to parse manually.";

const normalised = (text: string | undefined) => (text ?? "").replace(/\s+/g, " ").trim();

/** The parent's title and body and up to two titles above it, the higher first. */
export function parentContext(store: AtomsStore, atom: Atom): DecompositionContext | undefined {
  if (atom.parent_id == null) return undefined;
  const ancestors = store.getAncestors(atom.id);
  const parent = ancestors.at(-1);
  if (!parent || parent.id !== atom.parent_id) return undefined;
  return {
    parentTitle: parent.title,
    parentBody: parent.body,
    ancestorTitles: ancestors.slice(-3, -1).map((a) => a.title),
  };
}

function expandable(store: AtomsStore, id: string): Atom | undefined {
  const atom = store.find(id);
  if (!atom || atom.children_parsed || !atom.raw_content || store.deepParsingIds.has(id)) {
    return undefined;
  }
  return atom;
}

// The store's sets of atoms with a run in progress; the cards read them.
type RunningSet = "deepParsingIds" | "retryingIds";

// The sets are replaced, never changed in place, so that the cards redraw.
async function whileIn(store: AtomsStore, set: RunningSet, id: string, work: () => Promise<void>) {
  store[set] = new Set([...store[set], id]);
  try {
    await work();
  } finally {
    const rest = new Set(store[set]);
    rest.delete(id);
    store[set] = rest;
  }
}

// The children and the parent's mark as one recorded step, stored in one batch.
function recordChildren(
  store: AtomsStore,
  parent: Atom,
  patch: Partial<Atom>,
  children: Atom[],
): Promise<void> {
  stampInOrder(children);
  return store.recordStep(
    parent.session_id,
    () => {
      store.patchAtom(parent.id, patch);
      store.addAtoms(children);
    },
    () => saveExpansion(store.withPositions(children), parent.id),
  );
}

// The common ending of every expansion. The canvas re-lays the children out as a
// step of its own, so it hears of them only once the expansion's step is taken
// and stored: the re-layout always comes second.
async function addResult(store: AtomsStore, id: string, result: Atom[]): Promise<void> {
  // Deleted (or undone away) while the parser ran: its children would hang on nothing.
  const parent = store.find(id);
  if (!parent) return;
  await recordChildren(store, parent, { children_parsed: true }, result);
  if (result.length > 0) store.lastDeepParseParentId = id;
}

export async function deepParseAtom(store: AtomsStore, id: string): Promise<void> {
  const atom = expandable(store, id);
  if (!atom) return;
  await whileIn(store, "deepParsingIds", id, async () => {
    const plain = { ...atom };
    const answer = await deepParseWithModel(plain, plain.session_id, parentContext(store, atom));
    // The fall-back child repeats the atom's own text: a failed decomposition adds nothing.
    const failed =
      answer.length === 1 && normalised(answer[0].raw_content) === normalised(plain.raw_content);
    await addResult(store, id, failed ? [] : answer);
  });
}

export async function exploreSyntactic(store: AtomsStore, id: string): Promise<void> {
  const atom = store.find(id);
  if (!atom || store.deepParsingIds.has(id)) return;
  store.lightningTarget = { atomId: id, tick: Date.now() };
  const chain: ChainEntry[] = store
    .getAncestors(id)
    .map((a) => ({ title: a.title, text: a.body || a.title }));
  await whileIn(store, "deepParsingIds", id, async () => {
    const plain = { ...atom };
    await addResult(store, id, await exploreChain(plain, chain, plain.session_id));
  });
}

export async function expandAtomMarkdown(store: AtomsStore, id: string): Promise<void> {
  const atom = expandable(store, id);
  if (!atom) return;
  await whileIn(store, "deepParsingIds", id, async () => {
    const plain = { ...atom };
    await addResult(store, id, expandMarkdownAtom(plain, plain.session_id));
  });
}

export async function expandAtomHtml(store: AtomsStore, id: string): Promise<void> {
  const atom = expandable(store, id);
  if (!atom) return;
  await whileIn(store, "deepParsingIds", id, async () => {
    const plain = { ...atom };
    let result = expandHtmlAtom(plain, plain.session_id);
    const [first] = result;
    // A first section that is the whole text again stands for the atom itself.
    if (first && normalised(first.raw_content) === normalised(plain.raw_content)) {
      for (const below of descendantsOf(childIndex(result), first.id)) below.depth -= 1;
      for (const child of result) if (child.parent_id === first.id) child.parent_id = id;
      result = result.slice(1);
    }
    await addResult(store, id, result);
  });
}

export async function retryUnstructured(store: AtomsStore, id: string): Promise<void> {
  const atom = store.find(id);
  if (!atom || !atom.unstructured || store.retryingIds.has(id)) return;
  await whileIn(store, "retryingIds", id, async () => {
    const plain = { ...atom };
    const sections = await retryWithBetterModel(plain, plain.session_id);
    if (!store.find(id)) return;
    if (!sections || sections.length === 0) {
      store.patchAtom(id, { body: RETRY_FAILED_BODY });
      return;
    }
    const parent = store.find(id);
    if (!parent) return;
    await recordChildren(
      store,
      parent,
      { unstructured: false, body: "", children_parsed: true },
      sections,
    );
  });
}

export function dismissUnstructured(store: AtomsStore, id: string): void {
  store.patchAtom(id, { unstructured: false, body: "" });
}
