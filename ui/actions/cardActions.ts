// What a card's clicks and buttons do with the stores.
import { logFailure } from "../services/logFailure";
import { missingParserKey } from "../services/providers/providerKeys";
import { atoms } from "../stores/atoms.svelte";
import { clipboard } from "../stores/clipboard.svelte";
import { sessions } from "../stores/sessions.svelte";
import { settings } from "../stores/settings.svelte";
import { skia } from "../stores/skia.svelte";
import { fadePlan } from "../views/card/colors";

/** A click on the card, by the first case that applies: a paste, a link end, or selection. */
export function clickCard(atomId: string): void {
  if (clipboard.pendingDropIndex !== null) pasteUnder(atomId, clipboard.pendingDropIndex);
  else if (atoms.skiaActive) pickLinkEnd(atomId);
  else {
    atoms.setActive(atomId);
    atoms.setExpanded(atomId);
  }
}

function pasteUnder(atomId: string, index: number): void {
  const sessionId = sessions.activeSessionId;
  if (sessionId === null) return;
  const pasted = clipboard.pasteAsChild(index, atomId, sessionId);
  if (pasted.length > 0) {
    atoms.addAtomsAsStep(sessionId, pasted).catch(logFailure("[tavro:db] saveAtoms paste"));
  }
  clipboard.cancelDrop();
}

function pickLinkEnd(atomId: string): void {
  const source = skia.linkSourceId;
  if (source === null) {
    skia.setLinkSource(atomId);
    return;
  }
  if (source !== atomId && sessions.activeSessionId !== null) {
    skia
      .createLink(source, atomId, sessions.activeSessionId)
      .catch(logFailure("[tavro:skia] createLink"));
  }
  skia.setLinkSource(null);
}

// The model-backed actions answer the missing-key text instead of starting: the
// expansions swallow model failures, so the card would otherwise change nothing
// and say nothing. They answer null when they started.

/** The header's "+": the expansion of the parser mode, then no popup stays open. */
export function expand(atomId: string): string | null {
  switch (settings.parserMode) {
    case "ai":
      atoms.expandAtomMarkdown(atomId).catch(logFailure("[tavro:db] expandAtomMarkdown"));
      break;
    case "syntactic":
      atoms.expandAtomHtml(atomId).catch(logFailure("[tavro:db] expandAtomHtml"));
      break;
    default: {
      const missing = missingParserKey();
      if (missing) return missing;
      atoms.deepParseAtom(atomId).catch(logFailure("[tavro:db] deepParseAtom"));
    }
  }
  atoms.setExpanded(null);
  return null;
}

/** "DeepSearch": the chain exploration in syntactic mode, the model decomposition otherwise. */
export function deepSearch(atomId: string): string | null {
  if (settings.parserMode === "syntactic") {
    atoms.exploreSyntactic(atomId).catch(logFailure("[tavro:db] exploreSyntactic"));
  } else {
    const missing = missingParserKey();
    if (missing) return missing;
    atoms.exploreSemantic(atomId).catch(logFailure("[tavro:db] exploreSemantic"));
  }
  atoms.setExpanded(null);
  return null;
}

export function retry(atomId: string): string | null {
  const missing = missingParserKey();
  if (missing) return missing;
  atoms.retryUnstructured(atomId).catch(logFailure("[tavro:db] retryUnstructured"));
  return null;
}

/** One colour pick is one undo step; the descendants keep theirs. */
export function pickColor(atomId: string, color: string | null): void {
  atoms.paintAtoms([{ id: atomId, color }]);
}

/** Fades the atom's colour down all its descendants (or clears theirs) as one undo step. */
export function propagateColor(atomId: string): void {
  atoms.paintAtoms(fadePlan(atoms.atoms, atomId));
}
