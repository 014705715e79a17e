// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { warmUpWith } from "../../tests/fakes/session";
import {
  makeAtom,
  pointer,
  renderCanvas as mountCanvas,
  type CanvasRun,
} from "./fixtures/canvasHarness";

vi.mock("sql.js", async () => await import("sql.js/dist/sql-wasm.js"));

beforeAll(
  warmUpWith(() => import("./Canvas.svelte")),
  60_000,
);

let mounted: CanvasRun | null = null;
let tick: () => Promise<void> = async () => {};

async function renderCanvas(...args: Parameters<typeof mountCanvas>) {
  mounted = await mountCanvas(...args);
  tick = mounted.tick;
  // Let the automatic fit settle before the test acts.
  await vi.waitFor(() =>
    expect(mounted!.field()?.style.transform ?? "scale(0.8)").toBe("scale(0.8)"),
  );
  await new Promise((resolve) => requestAnimationFrame(resolve));
  return mounted;
}

afterEach(() => {
  mounted?.destroy();
  mounted = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const linked = () => [
  makeAtom("r", { x: 0, y: 0 }),
  makeAtom("a", { parent_id: "r", depth: 1, x: 0, y: 130 }),
  makeAtom("b", { parent_id: "r", depth: 1, x: 310, y: 130 }),
];

async function withLink(run: CanvasRun, note?: string) {
  await run.stores.skia.createLink("a", "b", "s1");
  if (note) await run.stores.skia.updateLinkNote(run.stores.skia.links[0].id, note);
  run.stores.atoms.skiaActive = true;
  await tick();
}

const marker = (run: CanvasRun) => run.container.querySelector<HTMLElement>(".canvas__skia-marker");
const popover = () => document.querySelector<HTMLElement>(".canvas__skia-popover");
const button = (root: ParentNode, text: string) =>
  [...root.querySelectorAll("button")].find((b) => b.textContent?.trim() === text)!;

describe("Skia link layer", () => {
  it("draws links and markers only in Skia mode and only between drawn cards", async () => {
    const run = await renderCanvas(linked());
    await run.stores.skia.createLink("a", "b", "s1");
    await tick();
    expect(run.container.querySelectorAll(".canvas__skia-line")).toHaveLength(0);
    run.stores.atoms.skiaActive = true;
    await tick();
    expect(run.container.querySelectorAll(".canvas__skia-line")).toHaveLength(1);
    // Marker at the middle of the two card centres (50 px high when no height is known).
    expect([marker(run)!.style.left, marker(run)!.style.top]).toEqual(["1085px", "930px"]);
    run.stores.atoms.toggleCollapse("r");
    await tick();
    expect(run.container.querySelectorAll(".canvas__skia-line")).toHaveLength(0);
    expect(marker(run)).toBeNull();
  });

  it("opens the popover below a click near the top, saves a blank note as none, and closes outside", async () => {
    const run = await renderCanvas(linked());
    await withLink(run, "first");
    marker(run)!.dispatchEvent(pointer("click", { x: 600, y: 100 }));
    await tick();
    expect([popover()!.style.left, popover()!.style.top]).toEqual(["480px", "116px"]);
    expect(popover()!.textContent).toContain("first");
    button(popover()!, "Edit note").click();
    await vi.waitFor(() => expect(document.activeElement?.tagName).toBe("TEXTAREA"));
    const field = popover()!.querySelector("textarea")!;
    expect(field.placeholder).toBe("Add a note…");
    field.value = "   ";
    field.dispatchEvent(new Event("input", { bubbles: true }));
    button(popover()!, "Save").click();
    await vi.waitFor(() => expect(popover()!.querySelector("textarea")).toBeNull());
    expect(run.stores.skia.links[0].note).toBeUndefined();
    await tick();
    expect(marker(run)!.classList).not.toContain("canvas__skia-marker--noted");
    document.body.click();
    await tick();
    expect(popover()).toBeNull();
    marker(run)!.dispatchEvent(pointer("click", { x: 600, y: 300 }));
    await tick();
    expect(popover()!.style.top).toBe("120px");
    expect(popover()!.textContent).toContain("No note");
  });

  it("keeps the note field open and logs the failure when the note cannot be stored", async () => {
    const run = await renderCanvas(linked());
    await withLink(run);
    marker(run)!.dispatchEvent(pointer("click", { x: 600, y: 300 }));
    await tick();
    button(popover()!, "Edit note").click();
    await vi.waitFor(() => expect(popover()!.querySelector("textarea")).not.toBeNull());
    const failure = new Error("disk I/O error");
    vi.spyOn(run.stores.skia, "updateLinkNote").mockRejectedValueOnce(failure);
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    button(popover()!, "Save").click();
    await vi.waitFor(() =>
      expect(logged).toHaveBeenCalledWith("[tavro:skia] updateLinkNote", failure),
    );
    expect(popover()!.querySelector("textarea")).not.toBeNull();
    vi.restoreAllMocks();
  });

  it("deletes the link from the popover, and stays open when the store fails", async () => {
    const run = await renderCanvas(linked());
    await withLink(run);
    marker(run)!.dispatchEvent(pointer("click", { x: 600, y: 300 }));
    await tick();
    const failure = new Error("x");
    const failing = vi.spyOn(run.stores.skia, "deleteLink").mockRejectedValueOnce(failure);
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    button(popover()!, "Delete link").click();
    await vi.waitFor(() => expect(failing).toHaveBeenCalled());
    await tick();
    expect(popover()).not.toBeNull();
    expect(logged).toHaveBeenCalledWith("[tavro:skia] deleteLink", failure);
    logged.mockRestore();
    failing.mockRestore();
    button(popover()!, "Delete link").click();
    await vi.waitFor(() => expect(popover()).toBeNull());
    expect(run.stores.skia.links).toEqual([]);
    expect(marker(run)).toBeNull();
  });

  it("follows the pointer with a rubber line from the source, and forgets it on an empty-canvas click", async () => {
    const run = await renderCanvas(linked());
    run.stores.atoms.skiaActive = true;
    run.stores.atoms.setActive("a");
    run.stores.skia.setLinkSource("a");
    await tick();
    run.canvas.dispatchEvent(pointer("pointermove", { x: 40, y: 80 }));
    await tick();
    expect(run.container.querySelector(".canvas__rubber-line")).not.toBeNull();
    run.canvas.click();
    await tick();
    expect(run.stores.skia.linkSourceId).toBeNull();
    expect(run.stores.atoms.activeAtomId).toBeNull();
    expect(run.container.querySelector(".canvas__rubber-line")).toBeNull();
  });
});

describe("clipboard tray", () => {
  it("pastes an entry at the centre of the view twice, as two trees, each one undo step", async () => {
    const run = await renderCanvas(linked());
    run.stores.clipboard.copy("r");
    await tick();
    const steps = run.stores.history._stack.length;
    const paste = run.container.querySelector<HTMLButtonElement>(
      '[title="Paste at canvas center"]',
    )!;
    run.canvas.scrollLeft = 400;
    run.canvas.scrollTop = 200;
    paste.click();
    await tick();
    paste.click();
    await run.stores.settle();
    await vi.waitFor(() => expect(run.stores.history._stack.length).toBe(steps + 2));
    const roots = run.stores.atoms.atoms.filter((a) => a.parent_id === null && a.id !== "r");
    expect(roots).toHaveLength(2);
    expect(roots[0].id).not.toBe(roots[1].id);
    // The container is 0 by 0 under jsdom: the centre is the scroll offset over the zoom.
    for (const root of roots)
      expect(run.stores.atoms.positions.get(root.id)).toEqual({
        x: 400 / 0.8 - 800,
        y: 200 / 0.8 - 800,
      });
    const stored = await run.stores.db.loadAtoms("s1");
    expect(stored).toHaveLength(9);
  });

  it("arms and disarms a paste as child, and marks the armed chip", async () => {
    const run = await renderCanvas(linked());
    run.stores.clipboard.copy("a");
    run.stores.clipboard.copy("b");
    await tick();
    const arms = run.container.querySelectorAll<HTMLButtonElement>(
      '[title="Paste as child of a specific atom"]',
    );
    arms[1].click();
    await tick();
    expect(run.stores.clipboard.pendingDropIndex).toBe(1);
    expect(run.container.querySelectorAll(".canvas__clip--armed")).toHaveLength(1);
    expect(run.canvas.classList).toContain("canvas--drop-pending");
    run.container.querySelectorAll<HTMLButtonElement>('[title="Remove from clipboard"]')[0].click();
    await tick();
    expect(run.stores.clipboard.pendingDropIndex).toBe(0);
    run.container
      .querySelector<HTMLButtonElement>('[title="Paste as child of a specific atom"]')!
      .click();
    await tick();
    expect(run.stores.clipboard.pendingDropIndex).toBeNull();
    expect(run.container.querySelector(".canvas__clip-title")!.textContent).toBe("b");
  });

  it("leaves pasted cards in place but adds no undo step when storing fails", async () => {
    const run = await renderCanvas(linked());
    run.stores.clipboard.copy("a");
    await tick();
    const steps = run.stores.history._stack.length;
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const db = await import("../../services/storage/database");
    vi.spyOn(db, "saveAtoms").mockRejectedValueOnce(new Error("disk full"));
    run.container.querySelector<HTMLButtonElement>('[title="Paste at canvas center"]')!.click();
    await vi.waitFor(() =>
      expect(logged).toHaveBeenCalledWith("[tavro:db] saveAtoms paste", expect.any(Error)),
    );
    expect(run.stores.atoms.atoms).toHaveLength(4);
    expect(run.stores.history._stack.length).toBe(steps);
  });
});

describe("expansion re-layout and the lightning flash", () => {
  it("restacks an expansion's children by their drawn heights in one undo step", async () => {
    const run = await renderCanvas([
      makeAtom("p", { x: 0, y: 0 }),
      makeAtom("c1", { parent_id: "p", depth: 1, x: 0, y: 130 }),
      makeAtom("c2", { parent_id: "p", depth: 1, x: 0, y: 180 }),
    ]);
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(90);
    const steps = run.stores.history._stack.length;
    run.stores.atoms.lastDeepParseParentId = "p";
    await vi.waitFor(() => expect(run.stores.atoms.lastDeepParseParentId).toBeNull());
    expect(run.stores.atoms.positions.get("c2")).toEqual({ x: 0, y: 130 + 90 + 15 });
    expect(run.stores.history._stack.length).toBe(steps + 1);
  });

  it("flashes the chain from the root down, 65 ms apart", async () => {
    const run = await renderCanvas([
      makeAtom("r", { x: 0, y: 0 }),
      makeAtom("a", { parent_id: "r", depth: 1, x: 0, y: 130 }),
      makeAtom("b", { parent_id: "a", depth: 2, x: 0, y: 260 }),
    ]);
    vi.useFakeTimers();
    run.stores.atoms.lightningTarget = { atomId: "b", tick: 1 };
    await tick();
    const flashing = () =>
      ["r", "a", "b"].filter((id) =>
        run.wrapper(id)!.classList.contains("canvas__atom-wrapper--lightning"),
      );
    vi.advanceTimersByTime(0);
    expect(flashing()).toEqual(["r"]);
    vi.advanceTimersByTime(65);
    expect(flashing()).toEqual(["r", "a"]);
    vi.advanceTimersByTime(65);
    expect(flashing()).toEqual(["r", "a", "b"]);
  });
});

describe("view resets", () => {
  it("keeps cards in place on screen when the field grows at its left edge", async () => {
    const run = await renderCanvas(linked());
    const before = run.canvas.scrollLeft;
    run.stores.atoms.setPosition("b", -200, 130);
    await tick();
    expect(run.canvas.scrollLeft).toBeCloseTo(before + 200 * 0.8, 6);
  });

  it("shows a newly activated session at zoom 1 with its origin 48 px from the corner", async () => {
    const run = await renderCanvas(linked());
    run.stores.sessions.createSession("Other", { origin: "internal" });
    await tick();
    await tick();
    expect(run.field()).toBeNull();
    expect([run.canvas.scrollLeft, run.canvas.scrollTop]).toEqual([800 - 48, 600 - 48]);
  });
});

describe("media panel", () => {
  it("lists the page media of a semantic import and opens them outside the application", async () => {
    const page =
      '<img src="/a.png" alt="chart"><a href="report.pdf"> Report </a><a href="https://x.org/">x</a>';
    const run = await renderCanvas([makeAtom("root", { x: 0, y: 0, raw_content: page })]);
    const { settings } = await import("../../stores/settings.svelte");
    run.stores.sessions.activeSession!.url = "https://site.test/dir/page";
    settings.parserMode = "semantic";
    await tick();
    expect(run.container.querySelector(".canvas__smedia")).toBeNull();
    settings.showMedia = true;
    await tick();
    const items = [...run.container.querySelectorAll<HTMLAnchorElement>(".canvas__smedia-item")];
    expect(items.map((a) => [a.className.split(" ")[1], a.title, a.textContent])).toEqual([
      ["canvas__smedia-item--image", "chart", "□"],
      ["canvas__smedia-item--doc", "Report", "❏"],
      ["canvas__smedia-item--link", "x", "↗"],
    ]);
    run.stores.run.bridge.handlers.set("plugin:opener|open_url", () => null);
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    items[1].dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    await vi.waitFor(() =>
      expect(run.stores.run.bridge.calls.map((c) => c.cmd)).toContain("plugin:opener|open_url"),
    );
    expect(JSON.stringify(run.stores.run.bridge.calls.at(-1)!.args)).toContain(
      "https://site.test/dir/report.pdf",
    );
  });
});
