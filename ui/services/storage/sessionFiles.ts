// Session files: a session with its atoms and links as JSON, written through the
// save dialog and read back as a new session under new identifiers.
import { atomFileMembers } from "./atomColumns";
import {
  openDialog,
  readTextFile,
  saveDialog,
  writeTextFile,
  type FileFilter,
} from "./fileDialogs";
import type { Atom, Session, SkiaLink } from "../types";

export const SESSION_FILE_VERSION = 1;
export const SESSION_FILE_SUFFIX = ".tavro.json";
export const SESSION_FILE_FILTER: FileFilter = { name: "Tavro Session", extensions: ["json"] };

export const NOT_JSON = "Invalid Tavro file: not valid JSON";
export const NOT_AN_EXPORT = "Invalid Tavro export file";
export const MALFORMED_SESSION = "Invalid Tavro file: malformed session";
export const MALFORMED_ATOMS = "Invalid Tavro file: malformed atom data";
export const MALFORMED_LINKS = "Invalid Tavro file: malformed links";

export interface SessionFileContents {
  session: Session;
  atoms: Atom[];
  skiaLinks: SkiaLink[];
}

export function sessionFileName(title: string): string {
  return title.replace(/[^a-zA-Z0-9]/gu, "_").toLowerCase() + SESSION_FILE_SUFFIX;
}

function sessionMembers(s: Session) {
  return {
    id: s.id,
    title: s.title,
    created_at: s.created_at,
    updated_at: s.updated_at,
    pinned: s.pinned,
    token_count: s.token_count,
    origin: s.origin,
    query: s.query,
    url: s.url,
    subtitle: s.subtitle,
    parserMode: s.parserMode,
  };
}

function linkMembers(l: SkiaLink) {
  return {
    id: l.id,
    from_id: l.from_id,
    to_id: l.to_id,
    session_id: l.session_id,
    ...(l.note != null ? { note: l.note } : {}),
  };
}

export function sessionFileText(
  session: Session,
  atoms: readonly Atom[],
  links: readonly SkiaLink[],
): string {
  const file = {
    version: SESSION_FILE_VERSION,
    session: sessionMembers(session),
    atoms: atoms.map(atomFileMembers),
    skiaLinks: links.map(linkMembers),
  };
  return JSON.stringify(file, null, 2);
}

/** Asks for a path and writes the session there; a cancelled dialog writes nothing. */
export async function writeSessionFile(
  session: Session,
  atoms: readonly Atom[],
  links: readonly SkiaLink[],
): Promise<void> {
  const text = sessionFileText(session, atoms, links);
  const path = await saveDialog({
    defaultPath: sessionFileName(session.title),
    filters: [SESSION_FILE_FILTER],
  });
  if (path === null) return;
  await writeTextFile(path, text);
}

/** Asks for a file and answers its session under new ids; nothing when cancelled. */
export async function readSessionFile(): Promise<SessionFileContents | undefined> {
  const path = await openDialog({ multiple: false, filters: [SESSION_FILE_FILTER] });
  if (path === null) return undefined;
  return parseSessionFile(await readTextFile(path));
}

type Loose = Record<string, unknown>;

const isText = (value: unknown): value is string => typeof value === "string";
const isRecord = (value: unknown): value is Loose => typeof value === "object" && value !== null;
const isNumber = (value: unknown): value is number => typeof value === "number";
// A member that may be left out (the database then takes its default) but,
// when present, must have its type.
const absentOr = (value: unknown, test: (value: unknown) => boolean) =>
  value === undefined || value === null || test(value);
const isFlag = (value: unknown) => typeof value === "boolean";

// Everything the database needs of a session besides what re-keying sets.
function isStorableSession(s: Loose): boolean {
  return (
    isText(s.id) &&
    isText(s.title) &&
    isNumber(s.token_count) &&
    isText(s.origin) &&
    ["query", "url", "subtitle", "parserMode"].every((name) => absentOr(s[name], isText))
  );
}

function isStorableAtom(atom: unknown): boolean {
  return (
    isRecord(atom) &&
    isText(atom.id) &&
    isText(atom.title) &&
    isText(atom.body) &&
    isText(atom.session_id) &&
    (atom.parent_id === null || isText(atom.parent_id)) &&
    isNumber(atom.timestamp) &&
    absentOr(atom.noise, isFlag) &&
    absentOr(atom.children_parsed, isFlag) &&
    absentOr(atom.depth, isNumber) &&
    absentOr(atom.raw_content, isText) &&
    absentOr(atom.x, isNumber) &&
    absentOr(atom.y, isNumber)
  );
}

function isStorableLink(link: unknown): boolean {
  return (
    isRecord(link) && isText(link.from_id) && isText(link.to_id) && absentOr(link.note, isText)
  );
}

const HEX_COLOR = /^#[0-9a-f]{6}$/;
const FADED_COLOR = /^rgba\((\d{1,3}),(\d{1,3}),(\d{1,3}),([01]\.\d{2})\)$/;

/** One of the colour forms a card can carry: a palette value or its faded form. */
export function isAtomColor(value: unknown): value is string {
  if (!isText(value)) return false;
  if (HEX_COLOR.test(value)) return true;
  const faded = FADED_COLOR.exec(value);
  if (!faded) return false;
  const [r, g, b, alpha] = faded.slice(1).map(Number);
  return [r, g, b].every((c) => c <= 255) && alpha <= 1;
}

// A file may carry any parent links; a cycle (a self-parent included) would hang
// every walk up or down the tree, so the first atom of each cycle becomes a root.
function breakParentCycles(atoms: Atom[]): void {
  const byId = new Map(atoms.map((a) => [a.id, a]));
  for (const atom of atoms) {
    const seen = new Set<string>();
    let parentId = atom.parent_id;
    while (parentId != null && !seen.has(parentId)) {
      if (parentId === atom.id) {
        atom.parent_id = null;
        break;
      }
      seen.add(parentId);
      parentId = byId.get(parentId)?.parent_id ?? null;
    }
  }
}

/**
 * Checks the whole of a session file's text (everything that storing it needs)
 * and re-keys its contents as a new session.
 */
export function parseSessionFile(text: string): SessionFileContents {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    throw new Error(NOT_JSON);
  }
  if (!isRecord(data) || data.version !== 1 || !data.session || !Array.isArray(data.atoms)) {
    throw new Error(NOT_AN_EXPORT);
  }
  const fileSession = data.session as Loose;
  if (!isStorableSession(fileSession)) throw new Error(MALFORMED_SESSION);
  const fileAtoms = data.atoms as unknown[];
  if (!fileAtoms.every(isStorableAtom)) throw new Error(MALFORMED_ATOMS);
  if (data.skiaLinks !== undefined && !Array.isArray(data.skiaLinks))
    throw new Error(MALFORMED_LINKS);
  if (!((data.skiaLinks ?? []) as unknown[]).every(isStorableLink))
    throw new Error(MALFORMED_LINKS);

  const sessionId = crypto.randomUUID();
  const newIds = new Map<string, string>();
  const atomIds = (fileAtoms as Loose[]).map((atom) => {
    const id = crypto.randomUUID();
    newIds.set(atom.id as string, id);
    return id;
  });
  const now = Date.now();
  const session = {
    ...fileSession,
    id: sessionId,
    created_at: now,
    updated_at: now,
    pinned: false,
  } as Session;
  const atoms = (fileAtoms as Loose[]).map((fileAtom, i) => {
    const atom = {
      ...fileAtom,
      id: atomIds[i],
      session_id: sessionId,
      parent_id:
        fileAtom.parent_id === null ? null : (newIds.get(fileAtom.parent_id as string) ?? null),
    } as Atom;
    if (atom.color != null && !isAtomColor(atom.color)) delete atom.color;
    return atom;
  });
  breakParentCycles(atoms);
  const skiaLinks = ((data.skiaLinks ?? []) as unknown[]).map((fileLink) => {
    const link = { ...(fileLink as Loose) };
    return {
      ...link,
      id: crypto.randomUUID(),
      from_id: newIds.get(link.from_id as string) ?? link.from_id,
      to_id: newIds.get(link.to_id as string) ?? link.to_id,
      session_id: sessionId,
    } as SkiaLink;
  });
  return { session, atoms, skiaLinks };
}
