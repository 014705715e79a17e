import { describe, expect, it } from "vitest";
import { installFakeBridge } from "../../tests/fakes/bridge";
import {
  isAtomColor,
  parseSessionFile,
  readSessionFile,
  sessionFileName,
  sessionFileText,
  writeSessionFile,
} from "./sessionFiles";
import { atomWith } from "../fixtures/atoms";
import type { Atom, Session } from "../types";

const session: Session = {
  id: "s",
  title: "T",
  created_at: 1,
  updated_at: 2,
  pinned: true,
  token_count: 3,
  origin: "internal",
  query: "q",
  url: null,
  subtitle: null,
};

const atom = (id: string, extra: Partial<Atom> = {}): Atom =>
  atomWith({ id, title: id, session_id: "s", timestamp: 1, ...extra });

const file = (extra: Record<string, unknown> = {}) =>
  JSON.stringify({ version: 1, session, atoms: [atom("a")], skiaLinks: [], ...extra });

describe("file name", () => {
  it.each([
    ["Tavro: Q3", "tavro__q3.tavro.json"],
    ["Café crème", "caf__cr_me.tavro.json"],
    ["ABC123", "abc123.tavro.json"],
    ["", ".tavro.json"],
  ])("%j is proposed as %j", (title, name) => {
    expect(sessionFileName(title)).toBe(name);
  });
});

describe("file text", () => {
  it("writes its members in order with two-space indentation, optional members only when present", () => {
    const text = sessionFileText(
      { ...session, parserMode: "syntactic" },
      [atom("a", { x: 1, y: 2 }), atom("b", { color: "#000000", parent_id: "a" })],
      [{ id: "l", from_id: "a", to_id: "b", session_id: "s" }],
    );
    const data = JSON.parse(text);
    expect(Object.keys(data)).toEqual(["version", "session", "atoms", "skiaLinks"]);
    expect(Object.keys(data.session)).toEqual([
      "id",
      "title",
      "created_at",
      "updated_at",
      "pinned",
      "token_count",
      "origin",
      "query",
      "url",
      "subtitle",
      "parserMode",
    ]);
    expect(Object.keys(data.atoms[0])).toEqual([
      "id",
      "title",
      "body",
      "parent_id",
      "session_id",
      "timestamp",
      "noise",
      "children_parsed",
      "depth",
      "raw_content",
      "x",
      "y",
    ]);
    expect(data.atoms[1].color).toBe("#000000");
    expect("note" in data.skiaLinks[0]).toBe(false);
    expect(text).toContain('\n  "session": {\n    "id": "s",');
  });
});

describe("checks", () => {
  it.each([
    ["text that is not JSON", "{", "Invalid Tavro file: not valid JSON"],
    ["a version given as text", file({ version: "1" }), "Invalid Tavro export file"],
    ["version 2", file({ version: 2 }), "Invalid Tavro export file"],
    ["a JSON array", "[]", "Invalid Tavro export file"],
    ["JSON null", "null", "Invalid Tavro export file"],
    ["no session", file({ session: undefined }), "Invalid Tavro export file"],
    ["a session of 0", file({ session: 0 }), "Invalid Tavro export file"],
    ["atoms that are not a list", file({ atoms: {} }), "Invalid Tavro export file"],
    [
      "a session without a title",
      file({ session: { id: "s" } }),
      "Invalid Tavro file: malformed session",
    ],
    [
      "a session id that is a number",
      file({ session: { id: 5, title: "t" } }),
      "Invalid Tavro file: malformed session",
    ],
    ["a null atom", file({ atoms: [null] }), "Invalid Tavro file: malformed atom data"],
    [
      "an atom without a body",
      file({ atoms: [{ id: "a", title: "t", session_id: "s", parent_id: null }] }),
      "Invalid Tavro file: malformed atom data",
    ],
    [
      "an atom whose parent is a number",
      file({ atoms: [{ ...atom("a"), parent_id: 4 }] }),
      "Invalid Tavro file: malformed atom data",
    ],
    [
      "an atom without parent_id",
      file({ atoms: [{ id: "a", title: "t", body: "", session_id: "s" }] }),
      "Invalid Tavro file: malformed atom data",
    ],
    // Everything storing needs is checked before anything is stored.
    ...[
      ["without token_count", { token_count: undefined }],
      ["without origin", { origin: undefined }],
      ["with a query that is a number", { query: 5 }],
    ].map(([name, change]) => [
      `a session ${name as string}`,
      file({ session: { ...session, ...(change as object) } }),
      "Invalid Tavro file: malformed session",
    ]),
    ...[
      ["without timestamp", { timestamp: undefined }],
      ["with a depth given as text", { depth: "1" }],
      ["with a noise flag given as a number", { noise: 1 }],
      ["with an x given as text", { x: "4" }],
    ].map(([name, change]) => [
      `an atom ${name as string}, after a good one`,
      file({ atoms: [atom("ok"), { ...atom("a"), ...(change as object) }] }),
      "Invalid Tavro file: malformed atom data",
    ]),
    [
      "a link without to_id",
      file({ skiaLinks: [{ id: "l", from_id: "a", session_id: "s" }] }),
      "Invalid Tavro file: malformed links",
    ],
    [
      "a link whose note is a number",
      file({ skiaLinks: [{ id: "l", from_id: "a", to_id: "a", session_id: "s", note: 3 }] }),
      "Invalid Tavro file: malformed links",
    ],
    ["links that are null", file({ skiaLinks: null }), "Invalid Tavro file: malformed links"],
    ["links that are an object", file({ skiaLinks: {} }), "Invalid Tavro file: malformed links"],
  ])("%s fails with its message", (_, text, message) => {
    expect(() => parseSessionFile(text)).toThrow(new Error(message));
  });

  it("accepts a file without links", () => {
    expect(parseSessionFile(file({ skiaLinks: undefined })).skiaLinks).toEqual([]);
  });
});

describe("re-keying", () => {
  it("gives new ids, maps parents and link ends, and keeps ends outside the file", () => {
    const {
      session: s,
      atoms,
      skiaLinks,
    } = parseSessionFile(
      file({
        atoms: [
          atom("r"),
          atom("c", { parent_id: "r", depth: 1 }),
          atom("o", { parent_id: "missing", depth: 2 }),
        ],
        skiaLinks: [
          { id: "l1", from_id: "r", to_id: "c", session_id: "s", note: "n" },
          { id: "l2", from_id: "c", to_id: "elsewhere", session_id: "s" },
        ],
      }),
    );
    expect(s).toMatchObject({ title: "T", pinned: false, token_count: 3, query: "q" });
    expect(s.id).not.toBe("s");
    expect(s.created_at).toBe(s.updated_at);
    expect(atoms.map((a) => a.session_id)).toEqual([s.id, s.id, s.id]);
    expect(new Set([...atoms.map((a) => a.id), "r", "c", "o"]).size).toBe(6);
    expect(atoms[1].parent_id).toBe(atoms[0].id);
    expect(atoms[2].parent_id).toBeNull();
    expect(skiaLinks[0]).toMatchObject({
      from_id: atoms[0].id,
      to_id: atoms[1].id,
      session_id: s.id,
      note: "n",
    });
    expect(skiaLinks[1]).toMatchObject({ from_id: atoms[1].id, to_id: "elsewhere" });
    expect(skiaLinks[0].id).not.toBe("l1");
    expect("note" in skiaLinks[1]).toBe(false);
  });

  it.each([
    ["a self-parent", [atom("a", { parent_id: "a" })], [null]],
    ["a two-atom cycle", [atom("a", { parent_id: "b" }), atom("b", { parent_id: "a" })], [null, 0]],
    [
      "a cycle with a tail hanging on it",
      [
        atom("t", { parent_id: "x" }),
        atom("x", { parent_id: "z" }),
        atom("y", { parent_id: "x" }),
        atom("z", { parent_id: "y" }),
      ],
      [1, null, 1, 2],
    ],
  ])("breaks %s by making its first atom a root", (_, list, parents) => {
    const { atoms } = parseSessionFile(file({ atoms: list }));
    expect(
      atoms.map((a) =>
        a.parent_id === null ? null : atoms.findIndex((b) => b.id === a.parent_id),
      ),
    ).toEqual(parents);
  });

  it.each([
    ["#e05555", true],
    ["rgba(224,85,85,0.45)", true],
    ["rgba(0,0,0,1.00)", true],
    ["#E05555", false],
    ["#e0555", false],
    ["rgba(224, 85, 85, 0.45)", false],
    ["rgba(300,0,0,0.50)", false],
    ["rgba(1,2,3,0.5)", false],
    ["red", false],
    ["url(javascript:alert(1))", false],
  ])("the colour %j is kept: %s", (color, kept) => {
    expect(isAtomColor(color)).toBe(kept);
    const { atoms } = parseSessionFile(file({ atoms: [atom("a", { color })] }));
    expect(atoms[0].color).toBe(kept ? color : undefined);
  });
});

describe("dialogs", () => {
  it("a cancelled dialog writes nothing and reads nothing", async () => {
    const bridge = installFakeBridge(null);
    bridge.handlers.set("plugin:dialog|save", () => null);
    bridge.handlers.set("plugin:dialog|open", () => null);
    await writeSessionFile(session, [], []);
    expect(await readSessionFile()).toBeUndefined();
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["plugin:dialog|save", "plugin:dialog|open"]);
  });

  it("passes failures of the dialog and of the file on", async () => {
    const bridge = installFakeBridge(null);
    bridge.handlers.set("plugin:dialog|save", () => "/p");
    bridge.handlers.set("plugin:fs|write_text_file", () => {
      throw "cannot write: denied";
    });
    await expect(writeSessionFile(session, [], [])).rejects.toBe("cannot write: denied");
    bridge.handlers.set("plugin:dialog|open", () => ["/a"]);
    bridge.handlers.set("plugin:fs|read_text_file", (args) =>
      JSON.stringify({ ...JSON.parse(file()), path: args.path }),
    );
    expect((await readSessionFile())?.atoms).toHaveLength(1);
  });
});
