// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/svelte";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { SETTINGS_DEFAULTS } from "../../stores/settingsRecord";
import { sessions } from "../../stores/sessions.svelte";
import { settings } from "../../stores/settings.svelte";
import { usage } from "../../stores/usage.svelte";
import { installFakeBridge, type FakeBridge } from "../../tests/fakes/bridge";
import SettingsModal from "./SettingsModal.svelte";

let bridge: FakeBridge;
let secrets: Map<string, string>;

beforeAll(() => {
  // Scripts cannot install a window.open of their own in jsdom otherwise.
  vi.stubGlobal("open", vi.fn());
});

beforeEach(() => {
  localStorage.clear();
  Object.assign(settings, SETTINGS_DEFAULTS, { anthropicKey: "", openaiKey: "", googleKey: "" });
  usage.resetLifetime();
  sessions.tokenBudget = 100000;
  secrets = new Map([["openaiKey", "sk-old"]]);
  bridge = installFakeBridge(null);
  bridge.handlers.set(
    "set_secret",
    ({ key, value }) => void secrets.set(String(key), String(value)),
  );
  bridge.handlers.set("delete_secret", ({ key }) => void secrets.delete(String(key)));
  bridge.handlers.set("plugin:opener|open_url", () => null);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const stored = () => JSON.parse(localStorage.getItem("tavro_settings") ?? "null");
const dialog = () => screen.getByRole("dialog");
const select = (name: string) => screen.getByRole("combobox", { name }) as HTMLSelectElement;
const selectedLabel = (name: string) => {
  const field = select(name);
  return field.selectedIndex === -1 ? null : field.options[field.selectedIndex].textContent;
};
const optionLabels = (name: string) =>
  Array.from(select(name).options).map((option) => option.textContent);

async function showTab(name: string) {
  await fireEvent.click(screen.getByRole("tab", { name }));
}

describe("SettingsModal frame", () => {
  it("is hidden from the page while closed and closes from × and the backdrop only", async () => {
    const onclose = vi.fn();
    const view = render(SettingsModal, { props: { open: false, onclose } });
    expect(screen.queryByRole("dialog")).toBeNull();
    await view.rerender({ open: true });
    await fireEvent.click(dialog());
    expect(onclose).not.toHaveBeenCalled();
    await fireEvent.click(screen.getByRole("presentation"));
    await fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onclose).toHaveBeenCalledTimes(2);
    await fireEvent.keyDown(window, { key: "Escape" });
    expect(onclose).toHaveBeenCalledTimes(2);
  });

  it("keeps the tab and the reveal flags between openings", async () => {
    const view = render(SettingsModal, { props: { open: true } });
    await fireEvent.click(screen.getByRole("button", { name: "show OpenAI key" }));
    expect((screen.getByLabelText("OpenAI") as HTMLInputElement).type).toBe("text");
    expect((screen.getByLabelText("Claude") as HTMLInputElement).type).toBe("password");
    await showTab("Usage");
    await view.rerender({ open: false });
    await view.rerender({ open: true });
    expect(screen.getByRole("tab", { name: "Usage" }).getAttribute("aria-selected")).toBe("true");
    await showTab("Models");
    expect((screen.getByLabelText("OpenAI") as HTMLInputElement).type).toBe("text");
    expect(screen.getByRole("button", { name: "hide OpenAI key" }).textContent).toBe("hide");
  });
});

describe("Models tab", () => {
  it("binds the key fields exactly as typed; Save stores the record, the keys and the budget", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    render(SettingsModal, { props: { open: true } });
    expect((screen.getByLabelText("Claude") as HTMLInputElement).placeholder).toBe("sk-ant-…");
    expect((screen.getByLabelText("OpenAI") as HTMLInputElement).placeholder).toBe("sk-…");
    expect((screen.getByLabelText("Google") as HTMLInputElement).placeholder).toBe("AIza…");

    await fireEvent.input(screen.getByLabelText("Claude"), { target: { value: " sk-ant-x " } });
    await fireEvent.input(screen.getByLabelText("Google"), { target: { value: "   " } });
    // In force before any Save.
    expect(settings.anthropicKey).toBe(" sk-ant-x ");
    await fireEvent.input(screen.getByLabelText("Max tokens"), { target: { value: "1234" } });
    expect(settings.tokenBudget).toBe(1234);
    expect(sessions.tokenBudget).toBe(100000);
    expect(stored()).toBeNull();

    await fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(stored()).toMatchObject({ tokenBudget: 1234 });
    expect(Object.keys(stored())).toEqual(Object.keys(SETTINGS_DEFAULTS));
    expect(sessions.tokenBudget).toBe(1234);
    await vi.advanceTimersByTimeAsync(0);
    expect(Object.fromEntries(secrets)).toEqual({ anthropicKey: " sk-ant-x ", googleKey: "   " });

    expect(screen.getByRole("status").textContent).toBe("Saved");
    await vi.advanceTimersByTimeAsync(1799);
    expect(screen.queryByRole("status")).not.toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("saves even when the secret store fails, and the typed key stays in force", async () => {
    bridge.handlers.set("set_secret", () => {
      throw "secret service unavailable";
    });
    render(SettingsModal, { props: { open: true } });
    await fireEvent.input(screen.getByLabelText("OpenAI"), { target: { value: "sk-new" } });
    await fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(screen.getByRole("status").textContent).toBe("Saved");
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(settings.openaiKey).toBe("sk-new");
    expect(stored()).not.toBeNull();
  });

  it("keeps an emptied budget field from wiping the budget", async () => {
    render(SettingsModal, { props: { open: true } });
    await fireEvent.input(screen.getByLabelText("Max tokens"), { target: { value: "" } });
    expect(settings.tokenBudget).toBe(100000);
  });

  it("switches the chat model list with the provider, each provider keeping its own choice", async () => {
    render(SettingsModal, { props: { open: true } });
    expect(optionLabels("Provider")).toEqual(["Claude", "GPT-4o mini", "Gemini", "Ollama (local)"]);
    expect(selectedLabel("Chat model")).toBe("Sonnet 4");

    await fireEvent.change(select("Chat model"), { target: { value: "claude-opus-4-6" } });
    expect(settings.claudeChatModel).toBe("claude-opus-4-6");

    await fireEvent.change(select("Provider"), { target: { value: "gpt" } });
    expect(settings.defaultModel).toBe("gpt");
    await vi.waitFor(() => expect(selectedLabel("Chat model")).toBe("GPT-4o mini — fast"));
    expect(optionLabels("Chat model")).toHaveLength(5);
    await fireEvent.change(select("Chat model"), { target: { value: "gpt-4.1" } });
    expect([settings.gptChatModel, settings.claudeChatModel]).toEqual([
      "gpt-4.1",
      "claude-opus-4-6",
    ]);

    await fireEvent.change(select("Provider"), { target: { value: "claude" } });
    await vi.waitFor(() => expect(selectedLabel("Chat model")).toBe("Opus 4.6 — powerful"));
    expect(settings.gptChatModel).toBe("gpt-4.1");
  });

  it("leaves parserModel alone when the parser provider changes; the list then shows no selection", async () => {
    render(SettingsModal, { props: { open: true } });
    expect(selectedLabel("Parser model")).toBe("Haiku 4.5 — fast (recommended)");
    await fireEvent.change(select("Parser provider"), { target: { value: "ollama" } });
    expect(settings.parserProvider).toBe("ollama");
    await vi.waitFor(() =>
      expect(optionLabels("Parser model")[0]).toBe("Qwen3 4B — fast (recommended)"),
    );
    await vi.waitFor(() => expect(selectedLabel("Parser model")).toBeNull());
    expect(settings.parserModel).toBe("claude-haiku-4-5-20251001");
    await fireEvent.change(select("Parser model"), { target: { value: "mistral:7b" } });
    expect(settings.parserModel).toBe("mistral:7b");
  });

  it("shows no selection for a stored model that is not in its list and keeps it", async () => {
    settings.claudeChatModel = "claude-2.1";
    render(SettingsModal, { props: { open: true } });
    expect(selectedLabel("Chat model")).toBeNull();
    expect(settings.claudeChatModel).toBe("claude-2.1");
  });

  it("opens the key pages through the opener, and in a new window when the opener fails", async () => {
    render(SettingsModal, { props: { open: true } });
    const link = screen.getByRole("link", { name: "Get Claude API key ↗" });
    await fireEvent.click(link);
    expect(bridge.calls.at(-1)).toEqual({
      cmd: "plugin:opener|open_url",
      args: { url: link.getAttribute("href") },
    });
    bridge.handlers.set("plugin:opener|open_url", () => {
      throw "not allowed";
    });
    await fireEvent.click(screen.getByRole("link", { name: /^feedback@|@/ }));
    await vi.waitFor(() =>
      expect(window.open).toHaveBeenCalledWith(expect.stringMatching(/^mailto:/), "_blank"),
    );
  });
});

describe("Layout tab", () => {
  it.each([
    ["force touch UI", "forceTouch", true],
    ["deep (p, lists, blockquotes)", "syntacticDeep", true],
    ["show labels", "showButtonLabels", false],
    ["show images & links in atom", "showMedia", true],
    ["show description preview in collapsed atom", "previewDescription", false],
  ] as const)("%s stores the record at once", async (text, field, value) => {
    render(SettingsModal, { props: { open: true } });
    await showTab("Layout");
    await fireEvent.click(screen.getByRole("checkbox", { name: text }));
    expect(settings[field]).toBe(value);
    expect(stored()[field]).toBe(value);
  });

  it("flips the theme on the root element and in local storage at once", async () => {
    render(SettingsModal, { props: { open: true } });
    await showTab("Layout");
    const button = screen.getByRole("button", { name: "Switch to light mode" });
    expect(button.textContent).toBe("☽ Dark");
    await fireEvent.click(button);
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    expect(localStorage.getItem("tavro-theme")).toBe("light");
    expect(button.textContent).toBe("☀ Light");
    await fireEvent.click(screen.getByRole("button", { name: "Switch to dark mode" }));
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(localStorage.getItem("tavro-theme")).toBe("dark");
  });

  it("reads the theme once, when created", async () => {
    localStorage.setItem("tavro-theme", "light");
    render(SettingsModal, { props: { open: true } });
    localStorage.setItem("tavro-theme", "dark");
    await showTab("Layout");
    expect(screen.getByRole("button", { name: "Switch to dark mode" }).textContent).toBe("☀ Light");
  });
});

describe("General tab", () => {
  it("binds the noise defaults without storing them", async () => {
    render(SettingsModal, { props: { open: true } });
    await showTab("General");
    await fireEvent.click(screen.getByRole("checkbox", { name: "include noise by default" }));
    await fireEvent.click(screen.getByRole("radio", { name: "Accurate" }));
    expect([settings.noiseDefault, settings.accurateNoise]).toEqual([false, true]);
    await fireEvent.click(screen.getByRole("radio", { name: "Fast" }));
    expect(settings.accurateNoise).toBe(false);
    expect(stored()).toBeNull();
  });
});

describe("Usage tab", () => {
  it("shows both sections with grouped counts; Reset counter zeroes both", async () => {
    usage.addChatUsage(1200, 300);
    usage.addParserUsage(500, 80);
    render(SettingsModal, { props: { open: true } });
    await showTab("Usage");
    const run = screen.getByRole("region", { name: "This session" });
    expect(run.textContent?.replace(/\s+/g, " ")).toContain("Chat 1,200 in / 300 out");
    expect(run.textContent?.replace(/\s+/g, " ")).toContain("Parser 500 in / 80 out");
    expect(run.textContent?.replace(/\s+/g, " ")).toContain("Total 2,080 tokens");
    const all = screen.getByRole("region", { name: "All time" });
    await fireEvent.click(within(all).getByRole("button", { name: "Reset counter" }));
    expect(run.textContent?.replace(/\s+/g, " ")).toContain("Total 0 tokens");
    expect(all.textContent?.replace(/\s+/g, " ")).toContain("Total 0 tokens");
    expect(JSON.parse(localStorage.getItem("tavro_usage")!)).toEqual({
      chatInput: 0,
      chatOutput: 0,
      parserInput: 0,
      parserOutput: 0,
    });
  });
});

it("shows the version in the footer", () => {
  render(SettingsModal, { props: { open: true } });
  expect(dialog().querySelector("footer")?.textContent?.replace(/\s+/g, " ")).toMatch(
    /Tavro v1\.0\.4 · \S+ For feedback & suggestions: \S+@\S+ Save/,
  );
});
