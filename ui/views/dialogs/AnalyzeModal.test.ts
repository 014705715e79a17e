// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/svelte";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { chatProviders } from "../../services/providers/chatProviders";
import type { ChatReply } from "../../services/types";
import { atoms } from "../../stores/atoms.svelte";
import { history } from "../../stores/history.svelte";
import { sessions } from "../../stores/sessions.svelte";
import { settings } from "../../stores/settings.svelte";
import { usage } from "../../stores/usage.svelte";
import { deferred } from "../../tests/fakes/deferred";
import { installFakeBridge } from "../../tests/fakes/bridge";
import type { FakeSqlPlugin } from "../../tests/fakes/sqlPlugin";
import { makeAtom, makeSession } from "../../tests/fakes/stores";
import AnalyzeModal from "./AnalyzeModal.svelte";

// The SQL engine cannot load its wasm under jsdom, so statements are only
// recorded here; the atoms store's own tests cover what they do.
const sql = {
  executed: [] as { query: string; values: unknown[] }[],
  failure: null as string | null,
  async invoke(cmd: string, args: Record<string, unknown>) {
    if (cmd === "plugin:sql|load") return args.db;
    if (cmd === "plugin:sql|select") return [];
    const statements =
      cmd === "plugin:sql|batch"
        ? (args.statements as { query: string; values: unknown[] }[])
        : [{ query: String(args.query), values: args.values as unknown[] }];
    if (this.failure && statements.some((s) => s.query.startsWith("INSERT OR REPLACE INTO atoms")))
      throw this.failure;
    this.executed.push(...statements);
    return cmd === "plugin:sql|batch" ? statements.map(() => [1, 0]) : [1, 0];
  },
};
let writeText: ReturnType<typeof vi.fn>;

beforeAll(() => {
  installFakeBridge(sql as unknown as FakeSqlPlugin);
});

beforeEach(() => {
  sql.failure = null;
  sql.executed = [];
  usage.resetLifetime();
  settings.tokenBudget = 100000;
  sessions.sessions = [];
  sessions.addExistingSession(makeSession("s1"));
  sessions.activeModel = "claude";
  atoms.atoms = [
    makeAtom("a", { title: "A", body: "alpha", x: 0, y: 0 }),
    makeAtom("b", { title: "B", body: "beta", x: 0, y: 100 }),
  ];
  atoms.showSession("s1");
  writeText = vi.fn().mockResolvedValue(undefined);
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const reply = (text: string): ChatReply => ({ text, usage: { inputTokens: 40, outputTokens: 9 } });
const questionField = () =>
  screen.getByRole("textbox", { name: "Question" }) as HTMLTextAreaElement;

async function ask(text: string) {
  await fireEvent.input(questionField(), { target: { value: text } });
  await fireEvent.keyDown(questionField(), { key: "Enter" });
}

describe("AnalyzeModal", () => {
  it("shows only the empty text for a session without atoms", () => {
    atoms.atoms = [];
    render(AnalyzeModal, { props: { open: true } });
    expect(screen.getByRole("dialog").textContent).toContain(
      "This session has no atoms to analyze.",
    );
    expect(screen.queryByRole("textbox")).toBeNull();
  });

  it("focuses the question field when opened", async () => {
    const view = render(AnalyzeModal, { props: { open: false } });
    await view.rerender({ open: true });
    await vi.waitFor(() => expect(document.activeElement).toBe(questionField()));
  });

  it("sends context and question on Enter, counts the usage and shows the answer as plain text", async () => {
    const send = vi.spyOn(chatProviders.claude, "send");
    const answer = deferred<ChatReply>();
    send.mockReturnValue(answer.promise);
    render(AnalyzeModal, { props: { open: true } });
    await ask("  what is it about?  ");

    expect(send).toHaveBeenCalledWith(
      [
        {
          role: "user",
          content: "[ATOM: A]\nalpha\n\n[ATOM: B]\nbeta\n\nDomanda: what is it about?",
        },
      ],
      "You are analyzing a set of notes (atoms) extracted from a session. Answer the question using only the provided atoms as context. Be direct and concise. Skip filler openers and closing remarks.",
    );
    expect(screen.getByRole("button", { name: "Analyzing…" }).hasAttribute("disabled")).toBe(true);
    expect(questionField().disabled).toBe(true);
    expect(screen.getByText("Waiting for Claude…")).toBeTruthy();

    answer.resolve(reply("**bold** <b>tag</b>\nline two"));
    const text = await screen.findByText(/\*\*bold\*\*/);
    expect(text.textContent).toBe("**bold** <b>tag</b>\nline two");
    expect(text.querySelector("b")).toBeNull();
    expect([usage.sessionChatInput, usage.sessionChatOutput]).toEqual([40, 9]);
    expect(sessions.activeSession?.token_count).toBe(0);
    expect(questionField().value).toBe("  what is it about?  ");
  });

  it("Enter on blanks does nothing and inserts no line break; Shift+Enter keeps its line break", async () => {
    const send = vi.spyOn(chatProviders.claude, "send").mockResolvedValue(reply("x"));
    render(AnalyzeModal, { props: { open: true } });
    await fireEvent.input(questionField(), { target: { value: "  \n " } });
    expect(screen.getByRole("button", { name: "Send" }).hasAttribute("disabled")).toBe(true);
    const plain = await fireEvent.keyDown(questionField(), { key: "Enter" });
    expect(plain).toBe(false); // default prevented
    const shifted = await fireEvent.keyDown(questionField(), { key: "Enter", shiftKey: true });
    const ctrl = await fireEvent.keyDown(questionField(), { key: "Enter", ctrlKey: true });
    expect([shifted, ctrl]).toEqual([true, true]);
    expect(send).not.toHaveBeenCalled();
  });

  it("shows a provider failure in the answer area and counts nothing", async () => {
    vi.spyOn(chatProviders.gemini, "send").mockRejectedValue(
      new Error("No Google API key configured. Add it in Settings."),
    );
    sessions.activeModel = "gemini";
    render(AnalyzeModal, { props: { open: true } });
    await ask("q");
    expect((await screen.findByRole("alert")).textContent).toBe(
      "No Google API key configured. Add it in Settings.",
    );
    expect(usage.sessionTotal).toBe(0);
    expect(screen.queryByRole("button", { name: "Copy" })).toBeNull();
    expect(screen.getByRole("button", { name: "Send" }).hasAttribute("disabled")).toBe(false);
  });

  it("counts the question untrimmed in the estimate", async () => {
    // "[ATOM: A]\nalpha\n\n[ATOM: B]\nbeta" is 31 units → 8 tokens, under 0.8 × 11.
    settings.tokenBudget = 11;
    render(AnalyzeModal, { props: { open: true } });
    expect(screen.getByText("2 atoms · ~8 tokens")).toBeTruthy();
    expect(screen.queryByRole("status")).toBeNull();
    // Nine blanks: 40 units → 10 tokens, over the line.
    await fireEvent.input(questionField(), { target: { value: " ".repeat(9) } });
    expect(screen.getByText("2 atoms · ~10 tokens")).toBeTruthy();
    expect(screen.getByRole("status").textContent).toBe(
      "This session is large (~10 tokens, budget 11). The request may be costly or hit model limits.",
    );
  });

  it("copies the answer and shows the mark for 1500 ms", async () => {
    vi.spyOn(chatProviders.claude, "send").mockResolvedValue(reply("the answer"));
    render(AnalyzeModal, { props: { open: true } });
    await ask("q");
    const copy = await screen.findByRole("button", { name: "Copy" });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await fireEvent.click(copy);
    await vi.advanceTimersByTimeAsync(0);
    expect(copy.textContent?.trim()).toBe("Copied ✓");
    expect(writeText).toHaveBeenCalledWith("the answer");
    await vi.advanceTimersByTimeAsync(1499);
    expect(copy.textContent?.trim()).toBe("Copied ✓");
    await vi.advanceTimersByTimeAsync(1);
    expect(copy.textContent?.trim()).toBe("Copy");
  });

  it("does not claim a copy that the clipboard refused", async () => {
    writeText.mockRejectedValue(new Error("denied"));
    vi.spyOn(chatProviders.claude, "send").mockResolvedValue(reply("the answer"));
    render(AnalyzeModal, { props: { open: true } });
    await ask("q");
    const copy = await screen.findByRole("button", { name: "Copy" });
    await fireEvent.click(copy);
    await Promise.resolve();
    expect(copy.textContent?.trim()).toBe("Copy");
  });

  it.each([
    { name: "the question cut to 60 characters", question: "q".repeat(70), title: "q".repeat(60) },
    { name: "Analysis when the field was emptied", question: "", title: "Analysis" },
  ])(
    "keeps the answer as a root atom titled with $name, then closes",
    async ({ question, title }) => {
      vi.spyOn(chatProviders.claude, "send").mockResolvedValue(reply("kept answer"));
      const onclose = vi.fn();
      const push = vi.spyOn(history, "push");
      render(AnalyzeModal, { props: { open: true, onclose } });
      await ask("first question");
      await screen.findByText("kept answer");
      await fireEvent.input(questionField(), { target: { value: question } });
      await fireEvent.click(screen.getByRole("button", { name: "Set to Independent Atom" }));
      await vi.waitFor(() => expect(onclose).toHaveBeenCalledTimes(1));

      const kept = atoms.atoms.at(-1)!;
      expect(kept).toMatchObject({
        title,
        body: "kept answer",
        parent_id: null,
        depth: 0,
        session_id: "s1",
        raw_content: "",
        noise: false,
        children_parsed: true,
      });
      const insert = sql.executed.find((s) => s.query.startsWith("INSERT OR REPLACE INTO atoms"));
      expect(insert?.values.slice(0, 3)).toEqual([kept.id, title, "kept answer"]);
      expect(push).toHaveBeenCalledTimes(1);
    },
  );

  it("stays open with its answer when keeping the atom fails", async () => {
    vi.spyOn(chatProviders.claude, "send").mockResolvedValue(reply("answer"));
    const onclose = vi.fn();
    render(AnalyzeModal, { props: { open: true, onclose } });
    await ask("q");
    await screen.findByText("answer");
    sql.failure = "disk I/O error";
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    await fireEvent.click(screen.getByRole("button", { name: "Set to Independent Atom" }));
    await vi.waitFor(() =>
      expect(logged).toHaveBeenCalledWith("[tavro:db] saveAtoms", "disk I/O error"),
    );
    expect(onclose).not.toHaveBeenCalled();
    expect(screen.getByText("answer")).toBeTruthy();
  });

  it("Escape closes and clears; a request still running shows its answer at the next opening", async () => {
    const answer = deferred<ChatReply>();
    vi.spyOn(chatProviders.claude, "send").mockReturnValue(answer.promise);
    const onclose = vi.fn();
    const view = render(AnalyzeModal, { props: { open: true, onclose } });
    await ask("slow question");
    // The field is disabled while loading, so close with the backdrop.
    await fireEvent.click(screen.getByRole("presentation"));
    expect(onclose).toHaveBeenCalledTimes(1);
    await view.rerender({ open: false });

    answer.resolve(reply("late answer"));
    await vi.waitFor(() => expect(usage.sessionChatInput).toBe(40));
    await view.rerender({ open: true });
    expect(screen.getByText("late answer")).toBeTruthy();
    expect(questionField().value).toBe("");

    await fireEvent.input(questionField(), { target: { value: "typed" } });
    await fireEvent.keyDown(questionField(), { key: "Escape" });
    expect(onclose).toHaveBeenCalledTimes(2);
    await view.rerender({ open: false });
    await view.rerender({ open: true });
    expect(questionField().value).toBe("");
    expect(screen.getByText("The response will appear here.")).toBeTruthy();
  });
});
