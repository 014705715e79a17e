// Seeded random sequences of user steps against a small model of the history's
// rules: each recorded step of the session shown is one snapshot, undo and redo
// move through them and change that session alone, and every change of the
// session shown starts the history afresh from the state as stored. Memory and
// the fake database are checked against the model after every step; a failure
// names its seed and the shortest sequence that still fails.
import { beforeAll, expect, it } from "vitest";
import type { Atom } from "../services/types";
import { freshStores, makeAtom, makeSession, type Stores } from "../tests/fakes/stores";
import { warmUp } from "../tests/fakes/session";

beforeAll(warmUp, 60_000);

const SEEDS = 40;
const STEPS = 60;
const LIMIT = 50;

type Op =
  | { kind: "move" | "edit" | "delete" | "add" | "late"; pick: number }
  | { kind: "undo" | "redo" | "newSession" | "import" | "deleteSession" }
  | { kind: "switch"; pick: number };

const WEIGHTS: [Op["kind"], number][] = [
  ["move", 6],
  ["edit", 4],
  ["delete", 2],
  ["add", 3],
  ["undo", 6],
  ["redo", 3],
  ["switch", 2],
  ["newSession", 1],
  ["import", 1],
  ["deleteSession", 1],
  ["late", 2],
];

function random(seed: number): () => number {
  let state = seed >>> 0 || 1;
  return () => {
    // xorshift32
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 2 ** 32;
  };
}

function sequence(seed: number): Op[] {
  const next = random(seed);
  const total = WEIGHTS.reduce((sum, [, w]) => sum + w, 0);
  return Array.from({ length: STEPS }, () => {
    let roll = next() * total;
    const [kind] = WEIGHTS.find(([, w]) => (roll -= w) < 0) ?? WEIGHTS[0];
    const pick = Math.floor(next() * 1000);
    return { kind, pick } as Op;
  });
}

// What the model keeps of an atom: what the steps change.
interface Kept {
  session: string;
  parent: string | null;
  title: string;
  x: number;
  y: number;
}
type State = Map<string, Kept>;

const own = (state: State, session: string | null): State =>
  new Map([...state].filter(([, a]) => a.session === session));

class Model {
  atoms: State = new Map();
  active: string | null = "s1";
  stack: State[] = [];
  cursor = 0;

  start(session: string | null): void {
    this.active = session;
    this.stack = [own(this.atoms, session)];
    this.cursor = 0;
  }

  record(): void {
    this.stack = [...this.stack.slice(0, this.cursor + 1), own(this.atoms, this.active)];
    if (this.stack.length > LIMIT) this.stack.splice(0, this.stack.length - LIMIT);
    this.cursor = this.stack.length - 1;
  }

  travel(delta: number): void {
    const target = this.cursor + delta;
    if (target < 0 || target >= this.stack.length) return;
    this.cursor = target;
    const others = [...this.atoms].filter(([, a]) => a.session !== this.active);
    this.atoms = new Map([...others, ...this.stack[target]]);
  }

  shown(): string[] {
    return [...own(this.atoms, this.active).keys()].sort();
  }
}

function kept(atom: Atom, at: { x: number; y: number } | undefined): Kept {
  return {
    session: atom.session_id,
    parent: atom.parent_id ?? null,
    title: atom.title,
    x: at?.x ?? atom.x ?? NaN,
    y: at?.y ?? atom.y ?? NaN,
  };
}

let made = 0;

async function apply(stores: Stores, shell: Shell, model: Model, op: Op): Promise<void> {
  const shown = model.shown();
  const chosen = "pick" in op && shown.length > 0 ? shown[op.pick % shown.length] : undefined;
  switch (op.kind) {
    case "move": {
      if (!chosen) return;
      const at = { x: op.pick, y: made++ };
      stores.atoms.setPosition(chosen, at.x, at.y);
      model.atoms.set(chosen, { ...model.atoms.get(chosen)!, ...at });
      model.record();
      return;
    }
    case "edit": {
      if (!chosen) return;
      const title = `t${made++}`;
      await stores.atoms.commitAtomEdit(chosen, title, "");
      model.atoms.set(chosen, { ...model.atoms.get(chosen)!, title });
      model.record();
      return;
    }
    case "delete": {
      if (!chosen) return;
      stores.atoms.deleteAtomWithDescendants(chosen);
      const gone = new Set([chosen]);
      for (let grew = true; grew;) {
        grew = false;
        for (const [id, a] of model.atoms)
          if (a.parent && gone.has(a.parent) && !gone.has(id)) grew = !!gone.add(id);
      }
      for (const id of gone) model.atoms.delete(id);
      model.record();
      return;
    }
    case "add": {
      const session = model.active;
      if (session === null) return;
      const id = `n${made++}`;
      const list = [
        makeAtom(id, { session_id: session, parent_id: chosen ?? null, x: 10, y: made }),
        makeAtom(`${id}c`, { session_id: session, parent_id: id, x: 20, y: made }),
      ];
      await stores.atoms.addAtomsAsStep(session, list);
      for (const atom of list) model.atoms.set(atom.id, kept(atom, undefined));
      model.record();
      return;
    }
    case "late": {
      // An edit that lands in a session no longer shown, as an expansion ending after a switch.
      const others = stores.atoms.atoms.filter(
        (a) => a.session_id !== model.active && model.atoms.has(a.id),
      );
      if (others.length === 0) return;
      const target = others[op.pick % others.length].id;
      const title = `late${made++}`;
      await stores.atoms.commitAtomEdit(target, title, "");
      model.atoms.set(target, { ...model.atoms.get(target)!, title });
      return;
    }
    case "undo":
      await shell.undo();
      model.travel(-1);
      return;
    case "redo":
      await shell.redo();
      model.travel(1);
      return;
    case "switch": {
      const ids = stores.sessions.sessions.map((s) => s.id).sort();
      const target = ids[op.pick % ids.length];
      await stores.actions.switchSession(target);
      model.start(target);
      return;
    }
    case "newSession": {
      const record = stores.actions.startNewSession(`New ${made++}`, { origin: "internal" });
      await stores.db.saveSession(record);
      model.start(record.id);
      return;
    }
    case "import": {
      const text = JSON.stringify({
        version: 1,
        session: makeSession("file"),
        atoms: [
          makeAtom("f1", { session_id: "file", x: 1, y: 2 }),
          makeAtom("f2", { session_id: "file", parent_id: "f1", x: 3, y: 4 }),
        ],
      });
      stores.run.bridge.handlers.set("plugin:dialog|open", () => "/tmp/in.tavro.json");
      stores.run.bridge.handlers.set("plugin:fs|read_text_file", () => text);
      await stores.actions.importSession();
      const session = stores.sessions.activeSessionId!;
      for (const atom of stores.atoms.atoms.filter((a) => a.session_id === session))
        model.atoms.set(atom.id, kept(atom, stores.atoms.positions.get(atom.id)));
      model.start(session);
      return;
    }
    case "deleteSession": {
      const session = model.active;
      if (session === null || stores.sessions.sessions.length < 2) return;
      await stores.actions.removeSession(session);
      for (const [id, a] of model.atoms) if (a.session === session) model.atoms.delete(id);
      model.start(stores.sessions.activeSessionId);
      return;
    }
  }
}

type Shell = typeof import("../actions/shellActions");

async function check(stores: Stores, model: Model): Promise<string | null> {
  await stores.settle();
  const memory = new Map(
    stores.atoms.atoms
      .filter((a) => a.session_id === model.active)
      .map((a) => [a.id, kept(a, stores.atoms.positions.get(a.id))]),
  );
  const expected = own(model.atoms, model.active);
  if (JSON.stringify([...memory].sort()) !== JSON.stringify([...expected].sort()))
    return `memory of the session shown differs`;
  for (const session of new Set([...model.atoms.values()].map((a) => a.session))) {
    const stored = new Map(
      (await stores.db.loadAtoms(session)).map((a) => [a.id, kept(a, undefined)]),
    );
    const want = own(model.atoms, session);
    if (JSON.stringify([...stored].sort()) !== JSON.stringify([...want].sort()))
      return `the database differs for session ${session}`;
  }
  if (stores.history.canUndo !== model.cursor > 0) return "canUndo differs";
  if (stores.history.canRedo !== model.cursor < model.stack.length - 1) return "canRedo differs";
  return null;
}

/** Runs the ops on fresh stores; answers the first step that fails, with why. */
async function run(ops: Op[]): Promise<{ at: number; why: string } | null> {
  const stores = await freshStores();
  const shell: Shell = await import("../actions/shellActions");
  const model = new Model();
  const seeded = [
    makeAtom("r", { x: 0, y: 0 }),
    makeAtom("a", { parent_id: "r", x: 0, y: 130 }),
    makeAtom("b", { parent_id: "r", x: 310, y: 130 }),
  ];
  await stores.db.saveSession(makeSession("s1"));
  await stores.db.saveSession(makeSession("s2"));
  await stores.db.saveAtoms([...seeded, makeAtom("o", { session_id: "s2", x: 5, y: 5 })]);
  stores.sessions.sessions = [makeSession("s1"), makeSession("s2")];
  stores.sessions.setActive("s1");
  stores.atoms.showSession("s1", await stores.db.loadAtoms("s1"));
  for (const atom of [...seeded, makeAtom("o", { session_id: "s2", x: 5, y: 5 })])
    model.atoms.set(atom.id, kept(atom, undefined));
  model.start("s1");
  for (let i = 0; i < ops.length; i++) {
    await apply(stores, shell, model, ops[i]);
    const why = await check(stores, model);
    if (why) return { at: i, why };
  }
  return null;
}

// Drops one step at a time while the sequence still fails.
async function shortest(ops: Op[]): Promise<Op[]> {
  let current = ops;
  for (let i = current.length - 1; i >= 0; i--) {
    const shorter = current.filter((_, j) => j !== i);
    if (await run(shorter)) current = shorter;
  }
  return current;
}

it(
  "random steps keep memory, database and history in step with the rules",
  { timeout: 120_000 },
  async () => {
    for (let seed = 1; seed <= SEEDS; seed++) {
      const ops = sequence(seed);
      const failure = await run(ops);
      if (!failure) continue;
      const failing = ops.slice(0, failure.at + 1);
      const short = await shortest(failing);
      const again = await run(short);
      expect.fail(
        `seed ${seed}: ${failure.why} at step ${failure.at + 1}\n` +
          `shortest sequence (${again?.why ?? "?"}):\n` +
          short.map((op) => JSON.stringify(op)).join("\n"),
      );
    }
  },
);
