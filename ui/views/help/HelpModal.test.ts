// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/svelte";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { settings } from "../../stores/settings.svelte";
import HelpModal from "./HelpModal.svelte";

const sectionTitles = () =>
  Array.from(document.querySelectorAll("section h3")).map((h) => h.textContent);

beforeEach(() => {
  settings.forceTouch = false;
});
afterEach(() => {
  cleanup();
  settings.forceTouch = false;
});

describe("HelpModal", () => {
  it("shows the reference without the touch section outside touch mode", () => {
    render(HelpModal, { props: { visible: true } });
    expect(screen.getByRole("heading", { name: "Tavro — Help" })).toBeTruthy();
    expect(sectionTitles()).toEqual(["Canvas", "Atoms", "Parser", "Sessions & Input", "Keyboard"]);
    const keyboard = screen.getByRole("region", { name: "Keyboard" });
    const rows = Array.from(keyboard.querySelectorAll(".help__row")).map((row) => [
      row.querySelector("kbd")?.textContent,
      row.querySelector("span")?.textContent,
    ]);
    expect(rows).toEqual([
      ["F1", "Open / close this help"],
      ["Esc", "Close this help"],
      ["Ctrl + Z", "Undo last action"],
      ["Ctrl + Shift + Z", "Redo"],
      ["Ctrl + Y", "Redo (alternative)"],
    ]);
    expect(document.querySelector("footer")?.textContent?.replace(/\s+/g, " ").trim()).toBe(
      "Press F1 or Esc to close",
    );
    expect(screen.getByRole("button", { name: "Close" }).getAttribute("title")).toBe(
      "Close (Esc or F1)",
    );
  });

  it("adds the touch section between Sessions & Input and Keyboard as soon as touch mode turns on", async () => {
    render(HelpModal, { props: { visible: true } });
    settings.forceTouch = true;
    await vi.waitFor(() =>
      expect(sectionTitles()).toEqual([
        "Canvas",
        "Atoms",
        "Parser",
        "Sessions & Input",
        "Touch gestures",
        "Keyboard",
      ]),
    );
    const touch = screen.getByRole("region", { name: "Touch gestures" });
    expect(touch.textContent).toContain("Long press → Drag");
  });

  it("Escape closes only while shown and suppresses its default action", async () => {
    const onclose = vi.fn();
    const view = render(HelpModal, { props: { visible: false, onclose } });
    expect(await fireEvent.keyDown(window, { key: "Escape" })).toBe(true);
    expect(onclose).not.toHaveBeenCalled();
    await view.rerender({ visible: true });
    expect(await fireEvent.keyDown(window, { key: "F1" })).toBe(true);
    expect(onclose).not.toHaveBeenCalled();
    expect(await fireEvent.keyDown(window, { key: "Escape" })).toBe(false);
    expect(onclose).toHaveBeenCalledTimes(1);
  });

  it("closes from the × button and from the backdrop, not from a click inside", async () => {
    const onclose = vi.fn();
    render(HelpModal, { props: { visible: true, onclose } });
    await fireEvent.click(screen.getByRole("dialog"));
    expect(onclose).not.toHaveBeenCalled();
    await fireEvent.click(screen.getByRole("presentation"));
    await fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onclose).toHaveBeenCalledTimes(2);
  });

  it("removes its key handling when destroyed", async () => {
    const onclose = vi.fn();
    render(HelpModal, { props: { visible: true, onclose } });
    cleanup();
    await fireEvent.keyDown(window, { key: "Escape" });
    expect(onclose).not.toHaveBeenCalled();
  });
});
