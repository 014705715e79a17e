// @vitest-environment jsdom
// The input bar on its own (no App around it): the popup, its keys and a chat turn
// through the real providers, with the local model server's answer scripted.
import { describe, expect, it, vi } from "vitest";
import { startRun } from "../../tests/fakes/session";
import { setUpViewTests, unmountAfterTest } from "../../tests/fakes/viewTests";
import type { AppValues } from "../app/appValues";

setUpViewTests();

async function startBar(values?: AppValues) {
  await startRun();
  const [svelte, testing, InputBar, WithAppValues, sessions, atoms] = await Promise.all([
    import("svelte"),
    import("@testing-library/svelte"),
    import("./InputBar.svelte"),
    import("./fixtures/WithAppValues.svelte"),
    import("../../stores/sessions.svelte"),
    import("../../stores/atoms.svelte"),
  ]);
  if (values) testing.render(WithAppValues.default, { values });
  else testing.render(InputBar.default);
  unmountAfterTest(testing.cleanup);
  const $ = <T extends HTMLElement>(selector: string) => document.querySelector<T>(selector);
  return {
    ...testing,
    tick: svelte.tick,
    sessions: sessions.sessions,
    atoms: atoms.atoms,
    $,
    async open() {
      await testing.fireEvent.click($(".input-bar__trigger")!);
      await svelte.tick();
      return $<HTMLTextAreaElement>(".input-popup__textarea")!;
    },
    key(target: Element, init: KeyboardEventInit) {
      const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
      target.dispatchEvent(event);
      return event;
    },
  };
}

/** Holds the local model server's answer until `answer` is called. */
function heldOllama() {
  let release: (text: string) => void = () => undefined;
  const bodies: { messages: { role: string; content: string }[] }[] = [];
  vi.spyOn(globalThis, "fetch").mockImplementation(async (_url, init) => {
    bodies.push(JSON.parse(String(init?.body)));
    const text = await new Promise<string>((r) => (release = r));
    return new Response(
      JSON.stringify({
        choices: [{ message: { content: text }, finish_reason: "stop" }],
        usage: { prompt_tokens: 3, completion_tokens: 4 },
      }),
      { headers: { "content-type": "application/json" } },
    );
  });
  return { bodies, answer: (text: string) => release(text) };
}

describe("popup", () => {
  it("opens focused; a blank prompt cannot be sent; Escape closes and keeps the text", async () => {
    const bar = await startBar();
    const area = await bar.open();
    expect(document.activeElement).toBe(area);
    await bar.fireEvent.input(area, { target: { value: "   " } });
    expect(bar.$<HTMLButtonElement>(".input-popup__submit")!.disabled).toBe(true);
    expect(bar.key(area, { key: "Enter" }).defaultPrevented).toBe(true);
    await bar.tick();
    expect(bar.$(".input-popup")).not.toBeNull();
    expect(bar.sessions.sessions).toEqual([]);

    await bar.fireEvent.input(area, { target: { value: "draft" } });
    expect(bar.$<HTMLButtonElement>(".input-popup__submit")!.disabled).toBe(false);
    expect(bar.key(area, { key: "Escape" }).defaultPrevented).toBe(true);
    await bar.tick();
    expect(bar.$(".input-popup")).toBeNull();
    expect((await bar.open()).value).toBe("draft");
  });

  it("Shift+Enter keeps its default; a click on the backdrop closes, one on the popup does not", async () => {
    const bar = await startBar();
    const area = await bar.open();
    expect(bar.key(area, { key: "Enter", shiftKey: true }).defaultPrevented).toBe(false);
    await bar.fireEvent.click(bar.$(".input-popup")!);
    expect(bar.$(".input-popup")).not.toBeNull();
    await bar.fireEvent.click(bar.$(".input-popup__backdrop")!);
    expect(bar.$(".input-popup")).toBeNull();
  });
});

describe("a turn from the bar", () => {
  it("sends the trimmed prompt with its line breaks, shows Thinking… and blocks the popup meanwhile", async () => {
    const bar = await startBar();
    bar.sessions.activeModel = "ollama";
    const server = heldOllama();
    const area = await bar.open();
    await bar.fireEvent.input(area, { target: { value: "  line one\nline two  " } });
    bar.key(area, { key: "Enter" });
    await vi.waitFor(() => expect(server.bodies).toHaveLength(1));
    await bar.tick();
    expect(bar.$(".input-popup")).toBeNull();
    expect(bar.$(".input-bar__trigger")!.textContent).toContain("Thinking…");
    await bar.fireEvent.click(bar.$(".input-bar__trigger")!);
    expect(bar.$(".input-popup")).toBeNull();
    expect(server.bodies[0].messages.at(-1)).toEqual({
      role: "user",
      content: "line one\nline two",
    });

    server.answer("## Part\nText.");
    await vi.waitFor(() =>
      expect(bar.$(".input-bar__trigger")!.textContent).toContain("Write or paste."),
    );
    expect(bar.atoms.atoms.map((a) => a.title)).toContain("Part");
    expect(bar.sessions.activeSession!.token_count).toBe(7);
    // The prompt was cleared when sent.
    expect((await bar.open()).value).toBe("");
  });

  it("without an Anthropic key the turn leaves one Error card with the provider's words", async () => {
    const bar = await startBar();
    const area = await bar.open();
    await bar.fireEvent.input(area, { target: { value: "hello" } });
    await bar.fireEvent.click(bar.$(".input-popup__submit")!);
    await vi.waitFor(() => expect(bar.atoms.atoms).toHaveLength(1));
    expect(bar.atoms.atoms[0]).toMatchObject({
      title: "Error",
      body: "No Anthropic API key configured. Add it in Settings.",
    });
    expect(bar.sessions.activeSession!.title).toBe("hello");
  });

  it("keeps the shell's isInputThinking in step with the turn", async () => {
    const values: AppValues = { includeNoise: true, isLoading: false, isInputThinking: false };
    const bar = await startBar(values);
    bar.sessions.activeModel = "ollama";
    const server = heldOllama();
    const area = await bar.open();
    await bar.fireEvent.input(area, { target: { value: "hi" } });
    bar.key(area, { key: "Enter" });
    await vi.waitFor(() => expect(server.bodies).toHaveLength(1));
    expect(values.isInputThinking).toBe(true);
    server.answer("## A\nB");
    await vi.waitFor(() => expect(values.isInputThinking).toBe(false));
  });

  it("a bar drawn while the shell's turn runs shows it and cannot start another", async () => {
    const values: AppValues = { includeNoise: true, isLoading: false, isInputThinking: true };
    const bar = await startBar(values);
    expect(bar.$(".input-bar__trigger")!.textContent).toContain("Thinking…");
    await bar.fireEvent.click(bar.$(".input-bar__trigger")!);
    expect(bar.$(".input-popup")).toBeNull();
  });
});
