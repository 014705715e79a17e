import { describe, expect, it } from "vitest";
import { makeSession } from "../tests/fakes/stores";
import { SessionsStore } from "./sessions.svelte";

describe("chat histories", () => {
  it.each([
    [20, 1, 20],
    [21, 2, 21],
    [45, 26, 45],
  ])("after %i messages the history holds messages %i to %i", (count, first, last) => {
    const store = new SessionsStore();
    const { id } = store.createSession("s");
    for (let i = 1; i <= count; i++)
      store.appendMessage(id, { role: i % 2 ? "user" : "assistant", content: `m${i}` });
    const kept = store.getMessages(id).map((m) => m.content);
    expect(kept[0]).toBe(`m${first}`);
    expect(kept.at(-1)).toBe(`m${last}`);
    expect(kept).toHaveLength(last - first + 1);
  });

  it("answers an empty history for an unknown session and creates one on append", () => {
    const store = new SessionsStore();
    expect(store.getMessages("x")).toEqual([]);
    store.appendMessage("x", { role: "user", content: "hi" });
    expect(store.getMessages("x")).toEqual([{ role: "user", content: "hi" }]);
  });

  it("an imported session starts with an empty history", () => {
    const store = new SessionsStore();
    store.appendMessage("x", { role: "user", content: "old" });
    store.addExistingSession(makeSession("x"));
    expect(store.getMessages("x")).toEqual([]);
  });
});

describe("token warning", () => {
  it.each([
    [79999, 100000, false],
    [80000, 100000, true],
    [800, 1000, true],
    [799, 1000, false],
    [0, 100000, false],
  ])("%i tokens of a %i budget warns: %s", (tokens, budget, warns) => {
    const store = new SessionsStore();
    store.tokenBudget = budget;
    const { id } = store.createSession("s");
    store.updateTokenCount(id, tokens);
    expect(store.tokenWarning).toBe(warns);
  });

  it("never warns without an active session", () => {
    const store = new SessionsStore();
    store.sessions.push(makeSession("x", { token_count: 1e9 }));
    expect(store.tokenWarning).toBe(false);
  });
});

describe("display order", () => {
  it("puts pinned sessions first, newest first within each group, ties in list order", () => {
    const store = new SessionsStore();
    store.sessions = [
      makeSession("old-free", { updated_at: 1 }),
      makeSession("old-pin", { pinned: true, updated_at: 5 }),
      makeSession("tie-a", { updated_at: 7 }),
      makeSession("new-pin", { pinned: true, updated_at: 9 }),
      makeSession("tie-b", { updated_at: 7 }),
    ];
    expect(store.sortedSessions.map((s) => s.id)).toEqual([
      "new-pin",
      "old-pin",
      "tie-a",
      "tie-b",
      "old-free",
    ]);
    store.togglePin("old-free");
    expect(store.sortedSessions.map((s) => s.id)[2]).toBe("old-free");
    expect(store.sessions[0].id).toBe("old-free");
  });
});

describe("operations", () => {
  it("creates a session at the front, active, with only the options given", () => {
    const store = new SessionsStore();
    store.sessions.push(makeSession("existing"));
    const made = store.createSession("Title", { origin: "internal", parserMode: "manual" });
    expect(store.sessions[0].id).toBe(made.id);
    expect(store.activeSession?.id).toBe(made.id);
    expect(made).toMatchObject({
      title: "Title",
      pinned: false,
      token_count: 0,
      origin: "internal",
      parserMode: "manual",
    });
    expect(made.created_at).toBe(made.updated_at);
    expect("query" in made).toBe(false);
    expect(made.id).toMatch(
      /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
    );
  });

  it.each([
    ["the only, active one", ["a"], "a", "a", null],
    ["one that is not active", ["a", "b"], "b", "a", "b"],
    ["the active one among others", ["a", "b", "c"], "a", "a", "b"],
  ])("deleting %s", (_, ids, active, deleted, after) => {
    const store = new SessionsStore();
    store.sessions = ids.map((id) => makeSession(id));
    store.setActive(active);
    store.deleteSession(deleted);
    expect(store.activeSessionId).toBe(after);
    expect(store.sessions.map((s) => s.id)).not.toContain(deleted);
  });

  it("changes records by id and ignores unknown ids", () => {
    const store = new SessionsStore();
    store.sessions = [makeSession("a", { updated_at: 3 })];
    store.renameSession("a", "New");
    store.setSubtitle("a", "Sub");
    expect(store.sessions[0]).toMatchObject({ title: "New", subtitle: "Sub", updated_at: 3 });
    store.updateTokenCount("a", 10);
    expect(store.sessions[0].token_count).toBe(10);
    expect(store.sessions[0].updated_at).toBeGreaterThan(3);
    for (const op of [
      () => store.renameSession("z", "x"),
      () => store.togglePin("z"),
      () => store.updateTokenCount("z", 5),
      () => store.setSubtitle("z", "x"),
    ])
      op();
    expect(store.sessions).toHaveLength(1);
  });
});
