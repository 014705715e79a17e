// What a card shows of its atom's texts, and whether it offers an expansion.
import { cutWithEllipsis } from "../../services/textCut";
import type { Atom } from "../../services/types";

export const SHOWN_TITLE_LENGTH = 60;

/** The title cut to 60 UTF-16 units (whole characters), with "…" when it was longer. */
export function shownTitle(title: string | null | undefined): string {
  const text = title ?? "";
  return cutWithEllipsis(text, SHOWN_TITLE_LENGTH);
}

/** The trimmed body is not empty and is not just the trimmed title again. */
export function hasDistinctBody(atom: Pick<Atom, "title" | "body">): boolean {
  const body = (atom.body ?? "").trim();
  return body !== "" && body !== (atom.title ?? "").trim();
}

export function isExpandable(
  atom: Pick<Atom, "raw_content" | "children_parsed" | "unstructured">,
  hasChildren: boolean,
): boolean {
  return Boolean(atom.raw_content) && !atom.children_parsed && !hasChildren && !atom.unstructured;
}
