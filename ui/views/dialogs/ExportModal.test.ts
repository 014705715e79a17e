// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/svelte";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { chatProviders } from "../../services/providers/chatProviders";
import { atoms } from "../../stores/atoms.svelte";
import { sessions } from "../../stores/sessions.svelte";
import { settings } from "../../stores/settings.svelte";
import { usage } from "../../stores/usage.svelte";
import { deferred } from "../../tests/fakes/deferred";
import { installFakeBridge, type FakeBridge } from "../../tests/fakes/bridge";
import { makeAtom, makeSession } from "../../tests/fakes/stores";
import ExportModal from "./ExportModal.svelte";

let bridge: FakeBridge;

const reply = (text: string) => ({ text, usage: { inputTokens: 120, outputTokens: 30 } });

function startSession(title: string, bodies: string[]) {
  sessions.sessions = [];
  sessions.addExistingSession(makeSession("s1", { title }));
  sessions.activeModel = "claude";
  atoms.atoms = bodies.map((body, i) => makeAtom(`a${i}`, { title: `T${i}`, body }));
}

function generateButton() {
  return screen.getByRole("button", { name: /Generate|Synthesizing|Generating file/ });
}

beforeEach(() => {
  bridge = installFakeBridge(null);
  usage.resetLifetime();
  settings.tokenBudget = 100000;
  startSession("My Notes", ["alpha", "beta"]);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("ExportModal", () => {
  it("shows nothing while closed and the empty text for a session without atoms", async () => {
    const view = render(ExportModal, { props: { open: false } });
    expect(screen.queryByRole("dialog")).toBeNull();
    atoms.atoms = [makeAtom("other", { session_id: "s2" })];
    await view.rerender({ open: true });
    expect(screen.getByRole("dialog").textContent).toContain(
      "This session has no atoms to export.",
    );
    expect(screen.queryByRole("button", { name: "Generate" })).toBeNull();
    expect(screen.getByText("Claude")).toBeTruthy();
  });

  it("synthesises, counts the usage, then writes the chosen format at the picked path", async () => {
    const send = vi.spyOn(chatProviders.claude, "send");
    const answer = deferred<ReturnType<typeof reply>>();
    send.mockReturnValue(answer.promise);
    const path = deferred<string | null>();
    bridge.handlers.set("plugin:dialog|save", () => path.promise);
    bridge.handlers.set("export_pdf", () => null);

    render(ExportModal, { props: { open: true } });
    await fireEvent.click(screen.getByRole("radio", { name: /PDF/ }));
    expect(screen.getByRole("radio", { name: /PDF/ }).getAttribute("aria-checked")).toBe("true");
    await fireEvent.input(screen.getByRole("textbox"), { target: { value: " as a report " } });
    await fireEvent.click(generateButton());

    expect(generateButton().textContent?.trim()).toBe("Synthesizing…");
    expect(generateButton().hasAttribute("disabled")).toBe(true);
    expect(send).toHaveBeenCalledWith(
      [
        {
          role: "user",
          content: "[ATOM: T0]\nalpha\n\n[ATOM: T1]\nbeta\n\nIstruzione aggiuntiva: as a report",
        },
      ],
      expect.stringContaining("You are a technical editor."),
    );

    answer.resolve(reply("```\n# Doc\n```"));
    await vi.waitFor(() => expect(generateButton().textContent?.trim()).toBe("Generating file…"));
    // Counted before the save dialog answers.
    expect([usage.sessionChatInput, usage.sessionChatOutput]).toEqual([120, 30]);
    expect(bridge.calls[0]).toEqual({
      cmd: "plugin:dialog|save",
      args: {
        defaultPath: "my_notes.pdf",
        filters: [{ name: "PDF Document", extensions: ["pdf"] }],
      },
    });

    path.resolve("/home/u/report");
    await screen.findByText("Document saved.");
    expect(bridge.calls[1]).toEqual({
      cmd: "export_pdf",
      args: { markdown: "```\n# Doc\n```", path: "/home/u/report" },
    });
    expect(generateButton().textContent?.trim()).toBe("Generate");
    expect(sessions.activeSession?.token_count).toBe(0);
  });

  it("shows a provider failure and counts nothing", async () => {
    vi.spyOn(chatProviders.gpt, "send").mockRejectedValue(
      new Error("No OpenAI API key configured. Add it in Settings."),
    );
    sessions.activeModel = "gpt";
    render(ExportModal, { props: { open: true } });
    expect(screen.getByText("GPT-4o mini")).toBeTruthy();
    await fireEvent.click(generateButton());
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toBe("No OpenAI API key configured. Add it in Settings.");
    expect(usage.sessionTotal).toBe(0);
    expect(bridge.calls).toEqual([]);
  });

  it("shows the export command's text and keeps the usage counted", async () => {
    vi.spyOn(chatProviders.claude, "send").mockResolvedValue(reply("# D"));
    bridge.handlers.set("plugin:dialog|save", () => "/ro/x.docx");
    bridge.handlers.set("export_docx", () => {
      throw "cannot create file: Permission denied";
    });
    render(ExportModal, { props: { open: true } });
    await fireEvent.click(generateButton());
    expect((await screen.findByRole("alert")).textContent).toBe(
      "cannot create file: Permission denied",
    );
    expect(usage.sessionTotal).toBe(150);
  });

  it("a cancelled save dialog ends quietly and the next Generate asks the model again", async () => {
    const send = vi.spyOn(chatProviders.claude, "send").mockResolvedValue(reply("# D"));
    bridge.handlers.set("plugin:dialog|save", () => null);
    render(ExportModal, { props: { open: true } });
    await fireEvent.click(generateButton());
    await vi.waitFor(() => expect(generateButton().textContent?.trim()).toBe("Generate"));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.queryByText("Document saved.")).toBeNull();
    await fireEvent.click(generateButton());
    await vi.waitFor(() => expect(send).toHaveBeenCalledTimes(2));
  });

  it("proposes tavro_export without an active session title", async () => {
    vi.spyOn(chatProviders.claude, "send").mockResolvedValue(reply("# D"));
    bridge.handlers.set("plugin:dialog|save", () => null);
    sessions.renameSession("s1", "");
    render(ExportModal, { props: { open: true } });
    await fireEvent.click(generateButton());
    await vi.waitFor(() => expect(bridge.calls.length).toBe(1));
    expect(bridge.calls[0].args.defaultPath).toBe("tavro_export.docx");
  });

  it("closing is ignored while busy; afterwards it clears instruction and error but keeps the format", async () => {
    const answer = deferred<ReturnType<typeof reply>>();
    vi.spyOn(chatProviders.claude, "send").mockReturnValue(answer.promise);
    const onclose = vi.fn();
    const view = render(ExportModal, { props: { open: true, onclose } });
    await fireEvent.click(screen.getByRole("radio", { name: /PDF/ }));
    await fireEvent.input(screen.getByRole("textbox"), { target: { value: "by theme" } });
    await fireEvent.click(generateButton());
    await fireEvent.click(screen.getByRole("button", { name: "Close" }));
    await fireEvent.click(screen.getByRole("presentation"));
    expect(onclose).not.toHaveBeenCalled();

    answer.reject(new Error("429 rate limited"));
    await screen.findByRole("alert");
    // A click inside the popup is not a click on the backdrop.
    await fireEvent.click(screen.getByRole("dialog"));
    expect(onclose).not.toHaveBeenCalled();
    await fireEvent.click(screen.getByRole("presentation"));
    expect(onclose).toHaveBeenCalledTimes(1);

    await view.rerender({ open: false });
    await view.rerender({ open: true });
    expect(screen.queryByRole("alert")).toBeNull();
    expect((screen.getByRole("textbox") as HTMLTextAreaElement).value).toBe("");
    expect(screen.getByRole("radio", { name: /PDF/ }).getAttribute("aria-checked")).toBe("true");
  });

  it("counts every session atom and the instruction as typed; warns from exactly 80 % of the budget", async () => {
    // Context "[ATOM: T0]\n" + body: 11 + 29 = 40 units → 10 tokens.
    startSession("S", ["x".repeat(29)]);
    atoms.atoms = [
      ...atoms.atoms,
      makeAtom("n", { session_id: "s1", noise: true, title: "N", body: "" }),
    ];
    settings.tokenBudget = 20;
    render(ExportModal, { props: { open: true } });
    // Second block adds "\n\n[ATOM: N]\n" = 12 units: 52 → 13 tokens.
    expect(screen.getByText("2 atoms · ~13 tokens")).toBeTruthy();
    expect(screen.queryByRole("status")).toBeNull();
    // Blank instruction of 12 units: 64 → 16 tokens = 0.8 × 20.
    await fireEvent.input(screen.getByRole("textbox"), { target: { value: " ".repeat(12) } });
    expect(screen.getByText("2 atoms · ~16 tokens")).toBeTruthy();
    expect(screen.getByRole("status").textContent).toBe(
      "This session is large (~16 tokens, budget 20). The request may be costly or hit model limits.",
    );
    settings.tokenBudget = 21;
    await vi.waitFor(() => expect(screen.queryByRole("status")).toBeNull());
  });
});
