// The chat turn over fresh stores and a real SQL engine, with a scripted chat provider.
import { beforeAll, describe, expect, it, vi } from "vitest";
import type { ChatProvider } from "../services/providers/chatProviders";
import type { ChatMessage } from "../services/types";
import { warmUp } from "../tests/fakes/session";
import { freshStores, makeSession, restartStores } from "../tests/fakes/stores";
import type { ChatProviders } from "./chatTurn";

beforeAll(warmUp, 60_000);

const ANSWER = "## First\nOne.\n\n## Second\nTwo.";

/** A provider that answers the given texts in turn and records what it was sent. */
function scripted(answer: (turn: number) => string | Error) {
  const sent: ChatMessage[][] = [];
  const provider: ChatProvider = {
    name: "claude",
    async send(messages, systemPrompt) {
      sent.push(messages.map((m) => ({ ...m })));
      expect(systemPrompt).toMatch(/^You are a helpful assistant\./);
      const reply = answer(sent.length);
      if (reply instanceof Error) throw reply;
      return { text: reply, usage: { inputTokens: 10, outputTokens: 5 } };
    },
  };
  const providers = { claude: provider, gpt: provider, gemini: provider, ollama: provider };
  return { sent, providers: providers as ChatProviders };
}

async function turnStores(options: Parameters<typeof freshStores>[0] = {}) {
  const stores = await freshStores(options);
  const [turn, settingsModule, usageModule] = await Promise.all([
    import("./chatTurn"),
    import("../stores/settings.svelte"),
    import("../stores/usage.svelte"),
  ]);
  return { ...stores, turn, settings: settingsModule.settings, usage: usageModule.usage };
}

describe("the turn's undo step", () => {
  it("is taken with its atoms: a card moved while they are stored is a later step", async () => {
    const s = await turnStores({
      latency: (call) => (String(call.args.query ?? "").startsWith("INSERT") ? 50 : 0),
    });
    const { providers } = scripted(() => ANSWER);
    await s.turn.runChatTurn("first", true, providers);
    await s.settle();
    const root = s.atoms.atoms[0];
    const place = s.atoms.positions.get(root.id)!;
    await s.turn.runChatTurn("second", true, providers);
    s.atoms.setPosition(root.id, 999, 999);
    await s.settle();
    const shell = await import("./shellActions");
    await shell.undo();
    expect(s.atoms.positions.get(root.id)).toEqual(place);
    expect(s.atoms.atoms).toHaveLength(6);
    await shell.undo();
    expect(s.atoms.atoms).toHaveLength(3);
    await s.settle();
    expect(await s.db.loadAtoms(root.session_id)).toHaveLength(3);
  });
});

describe("a turn without an active session", () => {
  it("makes a session named after the prompt, splits the answer, stores it and records one undo step", async () => {
    const s = await turnStores();
    s.settings.parserMode = "semantic";
    const { providers } = scripted(() => ANSWER);
    const prompt = "p".repeat(70);
    await s.turn.runChatTurn(prompt, true, providers);

    const session = s.sessions.activeSession!;
    expect(session).toMatchObject({
      title: "p".repeat(50),
      query: prompt,
      origin: "internal",
      parserMode: "semantic",
      token_count: 15,
    });
    expect(s.settings.parserMode).toBe("ai");
    const titles = s.atoms.atoms.map((a) => a.title);
    expect(titles.slice(1)).toEqual(["First", "Second"]);
    expect(session.subtitle).toBe(titles[0]);
    expect(s.usage.sessionChatInput).toBe(10);
    expect(s.usage.sessionChatOutput).toBe(5);

    await s.settle();
    const stored = await s.db.loadAtoms(session.id);
    expect(stored.map((a) => a.title)).toEqual(titles);
    for (const atom of stored)
      expect(s.atoms.positions.get(atom.id)).toEqual({ x: atom.x, y: atom.y });
    expect((await s.db.loadSessions()).find((r) => r.id === session.id)?.token_count).toBe(15);
    // The new session's state as it started, then the turn.
    expect(s.history.sessionId).toBe(session.id);
    expect(s.history._stack).toHaveLength(2);
    expect(s.history._stack[0].atoms).toEqual([]);
    expect(s.atoms.revealRequest).toEqual({ id: s.atoms.atoms[0].id });
  });

  it("an answer without headings gives the root and one Intro child holding it all", async () => {
    const s = await turnStores();
    const { providers } = scripted(() => "Just one paragraph of text.");
    await s.turn.runChatTurn("hello", true, providers);
    const [root, intro, ...rest] = s.atoms.atoms;
    expect(root.parent_id).toBeNull();
    expect(intro).toMatchObject({ title: "Intro", parent_id: root.id });
    expect(rest).toEqual([]);
  });
});

describe("the conversation sent", () => {
  it("sends the earlier messages once each, then at most the 20 most recent and the new one", async () => {
    const s = await turnStores();
    const { sent, providers } = scripted((turn) => `answer ${turn}`);
    for (let i = 1; i <= 12; i++) await s.turn.runChatTurn(`q${i}`, true, providers);
    expect(sent[2].map((m) => `${m.role}:${m.content}`)).toEqual([
      "user:q1",
      "assistant:answer 1",
      "user:q2",
      "assistant:answer 2",
      "user:q3",
    ]);
    expect(sent[10]).toHaveLength(21);
    expect(sent[10][0]).toEqual({ role: "user", content: "q1" });
    expect(sent[11]).toHaveLength(21);
    expect(sent[11][0]).toEqual({ role: "user", content: "q2" });
    expect(sent[11][20]).toEqual({ role: "user", content: "q12" });
  });
});

describe("a turn started in the demonstration session", () => {
  it("goes into a new session that survives a restart; the demonstration stays as seeded", async () => {
    const s = await turnStores();
    await s.db.seedDemoSession();
    const demo = (await s.db.loadSessions())[0];
    s.sessions.addExistingSession(demo);
    s.atoms.showSession(demo.id, await s.db.loadAtoms(demo.id));
    const seeded = s.atoms.atoms.map((a) => ({ ...a }));
    const { providers } = scripted(() => ANSWER);
    await s.turn.runChatTurn("my first question", true, providers);

    const session = s.sessions.activeSession!;
    expect(session.id).not.toBe(demo.id);
    expect(session).toMatchObject({ title: "my first question", query: "my first question" });
    expect(s.sessions.getMessages(demo.id)).toEqual([]);
    expect(s.atoms.atoms.filter((a) => a.session_id === demo.id)).toEqual(seeded);

    const after = await restartStores(s);
    await after.db.seedDemoSession();
    const listed = await after.db.loadSessions();
    expect(listed.map((r) => r.id)).toEqual([demo.id, session.id]);
    expect((await after.db.loadAtoms(session.id)).map((a) => a.title).slice(1)).toEqual([
      "First",
      "Second",
    ]);
    expect((await after.db.loadAtoms(demo.id)).map((a) => a.title)).toEqual(
      seeded.map((a) => a.title),
    );
  });
});

describe("switching sessions during a turn", () => {
  it("the answer still lands in the session the turn started in", async () => {
    const s = await turnStores();
    s.sessions.addExistingSession(makeSession("other"));
    s.sessions.addExistingSession(makeSession("s1"));
    let answer: (text: string) => void = () => undefined;
    const provider: ChatProvider = {
      name: "claude",
      send: () =>
        new Promise((resolve) => {
          answer = (text) => resolve({ text, usage: { inputTokens: 1, outputTokens: 1 } });
        }),
    };
    const providers = { claude: provider, gpt: provider, gemini: provider, ollama: provider };
    const turn = s.turn.runChatTurn("hello", true, providers);
    await new Promise((r) => setTimeout(r, 0));
    s.sessions.setActive("other");
    answer(ANSWER);
    await turn;
    expect(new Set(s.atoms.atoms.map((a) => a.session_id))).toEqual(new Set(["s1"]));
    expect(s.sessions.sessions.find((r) => r.id === "s1")?.subtitle).toBeDefined();
    expect(s.sessions.sessions.find((r) => r.id === "other")?.subtitle).toBeUndefined();
    await s.settle();
    expect(await s.db.loadAtoms("s1")).toHaveLength(3);
  });
});

describe("titles of an existing session", () => {
  it.each([
    ["a session made with +", "New session", "x".repeat(50)],
    ["a session the user renamed", "My notes", "My notes"],
  ])("%s", async (_, title, after) => {
    const s = await turnStores();
    s.sessions.addExistingSession(makeSession("s1", { title }));
    const { providers } = scripted(() => ANSWER);
    await s.turn.runChatTurn("x".repeat(80), true, providers);
    expect(s.sessions.activeSession!.title).toBe(after);
    expect(s.sessions.sessions).toHaveLength(1);
  });
});

describe("failures", () => {
  it.each([
    [
      "an error object",
      new Error("No Anthropic API key configured. Add it in Settings."),
      "No Anthropic API key configured. Add it in Settings.",
    ],
    ["a bare text", "vendor said no", "vendor said no"],
  ])(
    "a provider failure with %s leaves one Error card and stores nothing",
    async (_, failure, body) => {
      const s = await turnStores();
      s.sessions.addExistingSession(makeSession("s1"));
      const provider: ChatProvider = { name: "claude", send: () => Promise.reject(failure) };
      const providers = { claude: provider, gpt: provider, gemini: provider, ollama: provider };
      await s.turn.runChatTurn("hello", true, providers);
      expect(s.atoms.atoms).toEqual([
        expect.objectContaining({
          title: "Error",
          body,
          parent_id: null,
          session_id: "s1",
          depth: 0,
          noise: false,
          raw_content: "",
          children_parsed: false,
        }),
      ]);
      expect(s.atoms.positions.has(s.atoms.atoms[0].id)).toBe(true);
      expect(s.atoms.revealRequest).toEqual({ id: s.atoms.atoms[0].id });
      expect(s.sessions.activeSession!.token_count).toBe(0);
      expect(s.sessions.getMessages("s1")).toEqual([{ role: "user", content: "hello" }]);
      await s.settle();
      expect(await s.db.loadSessions()).toEqual([]);
      expect(await s.db.loadAtoms("s1")).toEqual([]);
      expect(s.history._stack).toHaveLength(0);
    },
  );

  it("a failed atom save is logged and pushes no undo step; the atoms stay", async () => {
    const s = await turnStores();
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    s.run.sql.failWhen((query) => query.includes("INTO atoms"), "disk full");
    const { providers } = scripted(() => ANSWER);
    await s.turn.runChatTurn("hello", true, providers);
    await s.settle();
    await new Promise((r) => setTimeout(r, 0));
    expect(errors).toHaveBeenCalledWith("[tavro:db] saveAtoms", expect.anything());
    expect(s.atoms.atoms).toHaveLength(3);
    expect(s.history._stack).toHaveLength(1);
    expect(s.history.canUndo).toBe(false);
    errors.mockRestore();
  });

  it("uses the provider of the active model", async () => {
    const s = await turnStores();
    s.sessions.activeModel = "gemini";
    const used: string[] = [];
    const make = (name: string): ChatProvider => ({
      name: name as ChatProvider["name"],
      async send() {
        used.push(name);
        return { text: ANSWER, usage: { inputTokens: 1, outputTokens: 1 } };
      },
    });
    const providers = {
      claude: make("claude"),
      gpt: make("gpt"),
      gemini: make("gemini"),
      ollama: make("ollama"),
    };
    await s.turn.runChatTurn("hello", true, providers);
    expect(used).toEqual(["gemini"]);
  });
});
