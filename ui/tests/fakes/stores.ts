// Fresh stores over a fresh fake database for each test, and small record makers.
import type { Atom, Session } from "../../services/types";
import { restartRun, startRun, type TestRun } from "./session";
import type { FakeSqlOptions } from "./sqlPlugin";

async function loadModules(run: TestRun) {
  const [db, sessions, atoms, history, skia, clipboard, actions] = await Promise.all([
    import("../../services/storage/database"),
    import("../../stores/sessions.svelte"),
    import("../../stores/atoms.svelte"),
    import("../../stores/history.svelte"),
    import("../../stores/skia.svelte"),
    import("../../stores/clipboard.svelte"),
    import("../../actions/sessionActions"),
  ]);
  return {
    run,
    db,
    sessions: sessions.sessions,
    atoms: atoms.atoms,
    history: history.history,
    skia: skia.skia,
    clipboard: clipboard.clipboard,
    actions,
    /**
     * Resolves once every write issued so far has landed (a read waits for the
     * writes before it) and their callers have gone on with the answers.
     */
    settle: () =>
      db.loadSessions().then(() => new Promise<void>((resolve) => setTimeout(resolve, 0))),
  };
}

export type Stores = Awaited<ReturnType<typeof loadModules>>;

export async function freshStores(options: FakeSqlOptions = {}): Promise<Stores> {
  return loadModules(await startRun(options));
}

/** New module instances over the same database file, as after a restart. */
export async function restartStores(stores: Stores): Promise<Stores> {
  await stores.settle();
  return loadModules(restartRun(stores.run));
}

export function makeSession(id: string, extra: Partial<Session> = {}): Session {
  return {
    id,
    title: `Session ${id}`,
    created_at: 1,
    updated_at: 1,
    pinned: false,
    token_count: 0,
    origin: "internal",
    ...extra,
  };
}

let clock = 1000;

export function makeAtom(id: string, extra: Partial<Atom> = {}): Atom {
  return {
    id,
    title: id,
    body: "",
    parent_id: null,
    session_id: "s1",
    timestamp: clock++,
    noise: false,
    depth: 0,
    raw_content: "",
    children_parsed: false,
    ...extra,
  };
}

/** A session stored with the given atoms, loaded into the stores as start-up does. */
export async function seedSession(stores: Stores, list: Atom[], sessionId = "s1"): Promise<void> {
  await stores.db.saveSession(makeSession(sessionId));
  await stores.db.saveAtoms(list);
  stores.sessions.addExistingSession(makeSession(sessionId));
  stores.atoms.showSession(sessionId, await stores.db.loadAtoms(sessionId));
}

export function positionOf(stores: Stores, id: string): [number, number] | undefined {
  const at = stores.atoms.positions.get(id);
  return at ? [at.x, at.y] : undefined;
}
