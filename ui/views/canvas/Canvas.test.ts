// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { warmUpWith } from "../../tests/fakes/session";
import {
  fakeResizeObserver,
  makeAtom,
  makeSession,
  nextFrame,
  parentLineCount,
  parentLineEnds,
  pointer,
  renderCanvas as mountCanvas,
  wheel,
  type CanvasRun,
} from "./fixtures/canvasHarness";

// The browser build of the SQL engine would fetch its wasm file; tests use the Node one.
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
  return mounted;
}

afterEach(() => {
  mounted?.destroy();
  mounted = null;
  vi.useRealTimers();
});

const px = (value: string) => Number.parseFloat(value);

// root (0,0) ─ a (0,130) ─ a1 (0,202)
//            └ b (310,130) ─ b1 (310,202) ─ b11 (310,274)
const tree = () => [
  makeAtom("root", { x: 0, y: 0 }),
  makeAtom("a", { parent_id: "root", depth: 1, x: 0, y: 130 }),
  makeAtom("a1", { parent_id: "a", depth: 2, x: 0, y: 202 }),
  makeAtom("b", { parent_id: "root", depth: 1, x: 310, y: 130 }),
  makeAtom("b1", { parent_id: "b", depth: 2, x: 310, y: 202 }),
  makeAtom("b11", { parent_id: "b1", depth: 3, x: 310, y: 274 }),
];

describe("what the canvas draws", () => {
  it("shows the empty state and no field for a session without atoms", async () => {
    const run = await renderCanvas([]);
    expect(run.container.textContent).toContain(
      "Type in the input below to create your first atom.",
    );
    expect(run.container.textContent).toContain(
      "Or use the Tavro Chrome extension to import any web page.",
    );
    expect(run.field()).toBeNull();
    const titles = [...run.container.querySelectorAll("button[title]")].map((b) =>
      b.getAttribute("title"),
    );
    expect(titles).toEqual(["Fit all atoms in view", "Fullscreen", "Toggle Skia connection layer"]);
  });

  it("places cards by padding, moving them all right for an atom at x = -300", async () => {
    const run = await renderCanvas([
      makeAtom("left", { x: -300, y: 0 }),
      makeAtom("right", { x: 100, y: 50 }),
    ]);
    expect([run.wrapper("left")!.style.left, run.wrapper("left")!.style.top]).toEqual([
      "800px",
      "800px",
    ]);
    expect([run.wrapper("right")!.style.left, run.wrapper("right")!.style.top]).toEqual([
      "1200px",
      "850px",
    ]);
    const buttons = [...run.container.querySelectorAll("button")].map((b) => b.title);
    expect(buttons).toContain("Analyze this session with AI");
    expect(buttons).toContain("Export this session as a document");
  });

  it("draws one dashed line per drawn parent and child; collapsing removes the lines below", async () => {
    const run = await renderCanvas(tree());
    const lines = () => parentLineCount(run.container);
    expect(lines()).toBe(5);
    run.stores.atoms.toggleCollapse("b");
    await tick();
    expect(run.wrapper("b")).not.toBeNull();
    expect(run.wrapper("b1")).toBeNull();
    expect(run.wrapper("b11")).toBeNull();
    expect(lines()).toBe(3);
  });

  it("shows the head-mode bar with cut crumbs for a head below the root, and leaves on ↩", async () => {
    const list = tree();
    list[0].title = "abcdefghijklmnopqrstuvw";
    const run = await renderCanvas(list);
    run.stores.atoms.setHead("b");
    await tick();
    expect(run.wrapper("a")).toBeNull();
    expect(run.wrapper("b11")).not.toBeNull();
    const crumbs = [...run.container.querySelectorAll(".canvas__head-crumb")].map(
      (c) => c.textContent,
    );
    expect(crumbs).toEqual(["abcdefghijklmnopqrstuv…"]);
    run.container.querySelector<HTMLButtonElement>('[title="Exit head mode"]')!.click();
    await tick();
    expect(run.stores.atoms.headAtomId).toBeNull();
    expect(run.container.querySelector(".canvas__head-bar")).toBeNull();
  });

  it("creates a blank root atom in a new session from the empty state", async () => {
    const run = await renderCanvas([], null);
    run.container.querySelector<HTMLButtonElement>(".canvas__empty-create")!.click();
    await vi.waitFor(() => expect(run.stores.atoms.atoms).toHaveLength(1));
    const session = run.stores.sessions.activeSession!;
    expect(session.title).toBe("New session");
    expect(session.parserMode).toBe("manual");
    await run.stores.settle();
    expect((await run.stores.db.loadSessions()).map((s) => s.id)).toContain(session.id);
    const [atom] = run.stores.atoms.atoms;
    expect(atom.session_id).toBe(session.id);
    await tick();
    expect(run.wrapper(atom.id)).not.toBeNull();
  });
});

describe("the drawn window", () => {
  // An 800 x 600 view, cards 60 px high.
  let undo: () => void = () => {};
  afterEach(() => undo());

  async function sizedCanvas() {
    undo = fakeResizeObserver((element) =>
      element.classList.contains("canvas")
        ? { width: 800, height: 600 }
        : { width: 260, height: 60 },
    );
    const run = await renderCanvas([
      makeAtom("near", { x: 0, y: 0 }),
      makeAtom("far", { parent_id: "near", depth: 1, x: 6000, y: 6000 }),
      makeAtom("below", { parent_id: "far", depth: 2, x: 6000, y: 6130 }),
    ]);
    await vi.waitFor(() => expect(run.field()!.style.transform).toBe("scale(0.8)"));
    // The fit reads the container's size from the element, 0 by 0 here.
    await vi.waitFor(() => expect(run.canvas.scrollLeft).toBeCloseTo(930 * 0.8, 6));
    await tick();
    return run;
  }

  const drawnIds = (run: CanvasRun) =>
    [...run.container.querySelectorAll<HTMLElement>(".canvas__atom-wrapper")].map(
      (w) => w.dataset.atomId,
    );

  it("draws the cards around the view, and the lines that cross it from known heights", async () => {
    const run = await sizedCanvas();
    expect(drawnIds(run)).toEqual(["near"]);
    // The field keeps its size: the far cards' places and the margin beyond.
    expect(run.field()!.style.width).toBe(`${800 + 6260 + 800}px`);
    // From near's bottom (60 px high) to far's top, though far is not drawn.
    // Cut where it leaves the drawn window, on its way to far's top at (6930, 6800).
    expect(parentLineCount(run.container)).toBe(1);
    const [[x1, y1, x2, y2]] = parentLineEnds(run.container);
    expect([x1, y1]).toEqual([930, 860]);
    expect(x2).toBeLessThan(6930);
    expect((y2 - y1) / (x2 - x1)).toBeCloseTo(5940 / 6000, 6);
    run.canvas.scrollLeft = 6800 * 0.8 - 100;
    run.canvas.scrollTop = 6800 * 0.8 - 100;
    run.canvas.dispatchEvent(new Event("scroll"));
    await tick();
    expect(drawnIds(run)).toEqual(["far", "below"]);
    expect(parentLineCount(run.container)).toBe(2);
  });

  it("starts a line from a card never drawn at that card's measured height, not 50 px", async () => {
    undo = fakeResizeObserver((element) =>
      element.classList.contains("canvas")
        ? { width: 800, height: 600 }
        : { width: 260, height: 60 },
    );
    const run = await renderCanvas([makeAtom("near", { x: 0, y: 0 })]);
    await vi.waitFor(() => expect(run.field()!.style.transform).toBe("scale(0.8)"));
    await vi.waitFor(() => expect(run.canvas.scrollLeft).toBeCloseTo(930 * 0.8, 6));
    // Added outside the view, so never drawn: "up" lies far above "low", and only
    // "low" and its line come into the view with the scroll.
    run.stores.atoms.addAtoms([
      makeAtom("up", { parent_id: "near", depth: 1, x: 3000, y: 3000 }),
      makeAtom("low", { parent_id: "up", depth: 2, x: 6000, y: 6000 }),
    ]);
    await tick();
    expect(drawnIds(run)).toEqual(["near"]);
    run.canvas.scrollLeft = 6800 * 0.8 - 100;
    run.canvas.scrollTop = 6800 * 0.8 - 100;
    run.canvas.dispatchEvent(new Event("scroll"));
    await tick();
    expect(drawnIds(run)).toEqual(["low"]);
    // The line from up's bottom (3800 + h) at x 3930 to low's top (6930, 6800), cut to the window.
    const slope = () => {
      const [[x1, y1, x2, y2]] = parentLineEnds(run.container);
      return (y2 - y1) / (x2 - x1);
    };
    await vi.waitFor(() => expect(slope()).toBeCloseTo((6800 - 3860) / 3000, 6));
    // Measured off screen: still not drawn, and its copy is gone again.
    expect(drawnIds(run)).toEqual(["low"]);
    await vi.waitFor(() => expect(run.container.querySelector(".canvas__measure")).toBeNull());
  });

  // Layout reads and scroll writes on any element, as "name" entries, until undone.
  function recordLayoutTouches(): { touched: string[]; stop: () => void } {
    const touched: string[] = [];
    const restores: (() => void)[] = [];
    for (const name of ["clientWidth", "clientHeight", "scrollLeft", "scrollTop"] as const) {
      const own = Object.getOwnPropertyDescriptor(Element.prototype, name)!;
      Object.defineProperty(Element.prototype, name, {
        configurable: true,
        get(this: Element) {
          touched.push(name);
          return own.get!.call(this);
        },
        set: own.set
          ? function (this: Element, value: number) {
              touched.push(`set ${name}`);
              own.set!.call(this, value);
            }
          : undefined,
      });
      restores.push(() => Object.defineProperty(Element.prototype, name, own));
    }
    return { touched, stop: () => restores.forEach((restore) => restore()) };
  }

  it("lays nothing out when mounted without a field, and draws the cards of a first session around its view", async () => {
    // An observer that has not reported yet, as before the page's first layout.
    const original = globalThis.ResizeObserver;
    globalThis.ResizeObserver = class {
      observe() {}
      unobserve() {}
      disconnect() {}
    } as unknown as typeof ResizeObserver;
    undo = () => (globalThis.ResizeObserver = original);
    const layout = recordLayoutTouches();
    let run: CanvasRun;
    try {
      run = await renderCanvas([], null);
      expect(layout.touched).toEqual([]);
    } finally {
      layout.stop();
    }
    run.stores.sessions.addExistingSession(makeSession("s1"));
    run.stores.sessions.setActive("s1");
    run.stores.atoms.showSession("s1", [
      makeAtom("near", { x: 0, y: 0 }),
      makeAtom("far", { parent_id: "near", depth: 1, x: 6000, y: 6000 }),
    ]);
    await vi.waitFor(() => expect(run.field()!.style.transform).toBe("scale(0.8)"));
    await tick();
    // The fit's window comes from the element's own size: never the whole field.
    expect(drawnIds(run)).toEqual(["near"]);
  });

  it("keeps drawing an open card out of view until it closes", async () => {
    const run = await sizedCanvas();
    run.stores.atoms.setExpanded("far");
    await tick();
    expect(drawnIds(run)).toEqual(["near", "far"]);
    run.stores.atoms.setExpanded(null);
    await tick();
    expect(drawnIds(run)).toEqual(["near"]);
  });
});

describe("zoom and fit", () => {
  it("zooms about the pointer by steps of 0.08 and never scrolls on the wheel", async () => {
    const run = await renderCanvas(tree());
    await vi.waitFor(() => expect(run.field()!.style.transform).toBe("scale(0.8)"));
    await new Promise((resolve) => requestAnimationFrame(resolve));
    run.canvas.scrollLeft = 400;
    run.canvas.scrollTop = 300;
    const event = wheel(-1, 100, 50);
    run.canvas.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    await nextFrame();
    expect(run.field()!.style.transform).toBe("scale(0.88)");
    expect(run.canvas.scrollLeft).toBeCloseTo(500 * 1.1 - 100, 6);
    expect(run.canvas.scrollTop).toBeCloseTo(350 * 1.1 - 50, 6);
    run.canvas.dispatchEvent(wheel(0, 0, 0, 40));
    await nextFrame();
    expect(run.field()!.style.transform).toBe("scale(0.96)");
    run.canvas.dispatchEvent(wheel(30));
    await nextFrame();
    expect(run.field()!.style.transform).toBe("scale(0.88)");
  });

  it("takes the steps of one frame together, each about the pointer", async () => {
    const run = await renderCanvas(tree());
    await vi.waitFor(() => expect(run.field()!.style.transform).toBe("scale(0.8)"));
    await nextFrame();
    run.canvas.scrollLeft = 400;
    run.canvas.scrollTop = 300;
    run.canvas.dispatchEvent(wheel(-1, 100, 50));
    run.canvas.dispatchEvent(wheel(-1, 300, 250));
    expect(run.field()!.style.transform).toBe("scale(0.8)");
    expect(run.canvas.scrollLeft).toBe(400);
    await nextFrame();
    expect(run.field()!.style.transform).toBe("scale(0.96)");
    // 0.8 to 0.88 about (100, 50), then 0.88 to 0.96 about (300, 250).
    const f1 = 0.88 / 0.8;
    const f2 = 0.96 / 0.88;
    expect(run.canvas.scrollLeft).toBeCloseTo(((400 + 100) * f1 - 100 + 300) * f2 - 300, 6);
    expect(run.canvas.scrollTop).toBeCloseTo(((300 + 50) * f1 - 50 + 250) * f2 - 250, 6);
  });

  it("draws the cards as plain boxes from a wheel run's first step below 0.5 until the view rests", async () => {
    const run = await renderCanvas(tree());
    await vi.waitFor(() => expect(run.field()!.style.transform).toBe("scale(0.8)"));
    await nextFrame();
    const overview = () => run.field()!.hasAttribute("data-overview");
    const seen: [string, boolean][] = [];
    // Out to 0.4, then back in to 0.56 in the same run.
    for (const deltaY of [1, 1, 1, 1, 1, -1, -1]) {
      run.canvas.dispatchEvent(wheel(deltaY, 100, 50));
      await nextFrame();
      seen.push([run.field()!.style.transform, overview()]);
    }
    expect(seen).toEqual([
      ["scale(0.72)", false],
      ["scale(0.64)", false],
      ["scale(0.56)", false],
      ["scale(0.48)", true],
      ["scale(0.4)", true],
      ["scale(0.48)", true],
      ["scale(0.56)", true],
    ]);
    expect(run.wrapper("b11")).not.toBeNull();
    await vi.waitFor(() => expect(overview()).toBe(false));
    expect(run.field()!.style.transform).toBe("scale(0.56)");
  });

  it("fits the root cards at zoom 0.8", async () => {
    const run = await renderCanvas(tree());
    await vi.waitFor(() => expect(run.field()!.style.transform).toBe("scale(0.8)"));
    // Box of the root card: 0..260 by 0..80, field centre (930, 840); container is 0 by 0 here.
    await vi.waitFor(() => expect(run.canvas.scrollLeft).toBeCloseTo(930 * 0.8, 6));
    expect(run.canvas.scrollTop).toBeCloseTo(840 * 0.8, 6);
  });

  it("sets the zoom and the offsets of a fit together, so no frame shows one without the other", async () => {
    const run = await renderCanvas(tree());
    await vi.waitFor(() => expect(run.canvas.scrollLeft).toBeCloseTo(930 * 0.8, 6));
    run.canvas.dispatchEvent(wheel(-1, 100, 50));
    await nextFrame();
    expect(run.field()!.style.transform).toBe("scale(0.88)");
    run.container.querySelector<HTMLElement>('[title="Fit all atoms in view"]')!.click();
    expect(run.field()!.style.transform).toBe("scale(0.8)");
    expect(run.canvas.scrollLeft).toBeCloseTo(930 * 0.8, 6);
    expect(run.canvas.scrollTop).toBeCloseTo(840 * 0.8, 6);
  });
});

describe("revealing an atom", () => {
  it("centres the card's stored place, keeps the zoom, and ignores an atom of another session", async () => {
    const run = await renderCanvas(tree());
    await vi.waitFor(() => expect(run.canvas.scrollLeft).toBeCloseTo(930 * 0.8, 6));
    run.stores.atoms.reveal("b11");
    // b11 at (310, 274) with pads of 800: its middle is field point (1240, 1114).
    await vi.waitFor(() => expect(run.canvas.scrollLeft).toBeCloseTo(1240 * 0.8, 6));
    expect(run.canvas.scrollTop).toBeCloseTo(1114 * 0.8, 6);
    expect(run.field()!.style.transform).toBe("scale(0.8)");

    run.stores.atoms.addAtoms([makeAtom("elsewhere", { session_id: "s2", x: 0, y: 0 })]);
    run.stores.atoms.reveal("elsewhere");
    await tick();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(run.canvas.scrollLeft).toBeCloseTo(1240 * 0.8, 6);
  });
});

describe("the empty canvas", () => {
  it("pans by the pointer's movement in screen pixels and closes the open card on a click", async () => {
    const run = await renderCanvas(tree());
    await vi.waitFor(() => expect(run.field()!.style.transform).toBe("scale(0.8)"));
    await new Promise((resolve) => requestAnimationFrame(resolve));
    run.canvas.scrollLeft = 500;
    run.canvas.scrollTop = 400;
    const press = pointer("pointerdown", { x: 300, y: 300 });
    run.field()!.dispatchEvent(press);
    expect(press.defaultPrevented).toBe(true);
    run.canvas.dispatchEvent(pointer("pointermove", { x: 260, y: 330 }));
    expect([run.canvas.scrollLeft, run.canvas.scrollTop]).toEqual([540, 370]);
    run.canvas.dispatchEvent(pointer("pointerup", { x: 260, y: 330 }));
    run.canvas.dispatchEvent(pointer("pointermove", { x: 0, y: 0 }));
    expect([run.canvas.scrollLeft, run.canvas.scrollTop]).toEqual([540, 370]);

    run.stores.atoms.setActive("a");
    run.stores.atoms.setExpanded("a");
    run.stores.clipboard.copy("a");
    run.stores.clipboard.startDrop(0);
    run.field()!.click();
    expect(run.stores.atoms.expandedAtomId).toBeNull();
    expect(run.stores.clipboard.pendingDropIndex).toBeNull();
    // Outside Skia mode the selection stays.
    expect(run.stores.atoms.activeAtomId).toBe("a");
  });
});

describe("card dragging", () => {
  async function settledCanvas() {
    const run = await renderCanvas(tree());
    await vi.waitFor(() => expect(run.field()!.style.transform).toBe("scale(0.8)"));
    run.stores.atoms.setActive(null);
    return run;
  }

  it("starts at 5 px, not at 4, and stores the drop once with one undo step", async () => {
    const run = await settledCanvas();
    const steps = run.stores.history._stack.length;
    const card = run.wrapper("a")!;
    card.dispatchEvent(pointer("pointerdown", { x: 100, y: 100 }));
    run.canvas.dispatchEvent(pointer("pointermove", { x: 104, y: 100 }));
    await tick();
    expect(card.style.left).toBe("800px");
    run.canvas.dispatchEvent(pointer("pointermove", { x: 105, y: 100 }));
    expect(px(card.style.left)).toBeCloseTo(800 + 5 / 0.8, 6);
    expect(run.stores.atoms.positions.get("a")).toEqual({ x: 0, y: 130 });
    run.canvas.dispatchEvent(pointer("pointerup", { x: 105, y: 100 }));
    expect(run.stores.atoms.positions.get("a")!.x).toBeCloseTo(6.25, 6);
    expect(run.stores.history._stack.length).toBe(steps + 1);
    await run.stores.settle();
    const stored = (await run.stores.db.loadAtoms("s1")).find((a) => a.id === "a")!;
    expect(stored.x).toBeCloseTo(6.25, 6);
  });

  it("raises padX by a drag to x = -200 and keeps the cards in place on screen", async () => {
    const run = await settledCanvas();
    const before = run.canvas.scrollLeft;
    const card = run.wrapper("a")!;
    card.dispatchEvent(pointer("pointerdown", { x: 400, y: 100 }));
    run.canvas.dispatchEvent(pointer("pointermove", { x: 400 - 160, y: 100 }));
    run.canvas.dispatchEvent(pointer("pointerup", { x: 400 - 160, y: 100 }));
    await tick();
    expect(run.stores.atoms.positions.get("a")).toEqual({ x: -200, y: 130 });
    expect(run.canvas.scrollLeft).toBeCloseTo(before + 200 * 0.8, 6);
    // The field grew by as much as the card moved: the card's left is where it was.
    expect(card.style.left).toBe("800px");
    expect(run.wrapper("root")!.style.left).toBe("1000px");
  });

  it("swallows the click that ends a drag, and lets the next one through", async () => {
    const run = await settledCanvas();
    const card = run.wrapper("a")!;
    const reached = vi.fn();
    document.addEventListener("click", reached);
    card.dispatchEvent(pointer("pointerdown", { x: 0, y: 0 }));
    run.canvas.dispatchEvent(pointer("pointermove", { x: 30, y: 0 }));
    run.canvas.dispatchEvent(pointer("pointerup", { x: 30, y: 0 }));
    card.dispatchEvent(pointer("click", { x: 30, y: 0 }));
    expect(reached).not.toHaveBeenCalled();
    card.dispatchEvent(pointer("pointerdown", { x: 0, y: 0 }));
    run.canvas.dispatchEvent(pointer("pointerup", { x: 0, y: 0 }));
    card.dispatchEvent(pointer("click", { x: 0, y: 0 }));
    expect(reached).toHaveBeenCalledTimes(1);
    document.removeEventListener("click", reached);
  });

  it("moves a card with its descendants on a Shift drag, in one undo step that undo takes back", async () => {
    const run = await settledCanvas();
    const steps = run.stores.history._stack.length;
    const card = run.wrapper("b")!;
    card.dispatchEvent(pointer("pointerdown", { x: 0, y: 0, shiftKey: true }));
    await tick();
    expect(run.wrapper("b1")!.classList).toContain("canvas__atom-wrapper--group-dragging");
    expect(card.classList).toContain("canvas__atom-wrapper--dragging");
    run.canvas.dispatchEvent(pointer("pointermove", { x: 80, y: 40 }));
    expect(px(run.wrapper("b11")!.style.left)).toBeCloseTo(800 + 310 + 100, 6);
    run.canvas.dispatchEvent(pointer("pointercancel", { x: 80, y: 40 }));
    const at = (id: string) => run.stores.atoms.positions.get(id);
    expect([at("b"), at("b1"), at("b11")]).toEqual([
      { x: 410, y: 180 },
      { x: 410, y: 252 },
      { x: 410, y: 324 },
    ]);
    expect(at("a")).toEqual({ x: 0, y: 130 });
    expect(run.stores.history._stack.length).toBe(steps + 1);
    await run.stores.atoms.applySnapshot(run.stores.history.travel(-1)!);
    expect([at("b"), at("b1"), at("b11")]).toEqual([
      { x: 310, y: 130 },
      { x: 310, y: 202 },
      { x: 310, y: 274 },
    ]);
  });

  it("moves a collapsed, undrawn descendant with its group", async () => {
    const run = await settledCanvas();
    run.stores.atoms.toggleCollapse("b1");
    await tick();
    expect(run.wrapper("b11")).toBeNull();
    run.wrapper("b")!.dispatchEvent(pointer("pointerdown", { x: 0, y: 0, shiftKey: true }));
    run.canvas.dispatchEvent(pointer("pointermove", { x: 0, y: 80 }));
    run.canvas.dispatchEvent(pointer("pointerup", { x: 0, y: 80 }));
    expect(run.stores.atoms.positions.get("b11")).toEqual({ x: 310, y: 374 });
  });

  it("arms a group drag on a 500 ms touch press and vibrates; an early 6 px move drags one card", async () => {
    const run = await settledCanvas();
    const vibrate = vi.fn();
    Object.defineProperty(navigator, "vibrate", { value: vibrate, configurable: true });
    vi.useFakeTimers();
    const touch = { pointerType: "touch" as const };
    run.wrapper("b")!.dispatchEvent(pointer("pointerdown", { x: 0, y: 0, ...touch }));
    vi.advanceTimersByTime(499);
    run.canvas.dispatchEvent(pointer("pointermove", { x: 6, y: 0, ...touch }));
    vi.advanceTimersByTime(10);
    run.canvas.dispatchEvent(pointer("pointerup", { x: 6, y: 0, ...touch }));
    expect(vibrate).not.toHaveBeenCalled();
    expect(run.stores.atoms.positions.get("b1")).toEqual({ x: 310, y: 202 });

    run.wrapper("b")!.dispatchEvent(pointer("pointerdown", { x: 0, y: 0, ...touch }));
    vi.advanceTimersByTime(500);
    expect(vibrate).toHaveBeenCalledWith(30);
    run.canvas.dispatchEvent(pointer("pointermove", { x: 0, y: 8, ...touch }));
    run.canvas.dispatchEvent(pointer("pointerup", { x: 0, y: 8, ...touch }));
    expect(run.stores.atoms.positions.get("b1")!.y).toBeCloseTo(212, 6);
  });

  it("starts nothing from a press on a button inside a card", async () => {
    const run = await settledCanvas();
    const button = document.createElement("button");
    run.wrapper("a")!.append(button);
    button.dispatchEvent(pointer("pointerdown", { x: 0, y: 0 }));
    run.canvas.dispatchEvent(pointer("pointermove", { x: 50, y: 50 }));
    run.canvas.dispatchEvent(pointer("pointerup", { x: 50, y: 50 }));
    expect(run.stores.atoms.positions.get("a")).toEqual({ x: 0, y: 130 });
  });
});
