// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { Atom } from "../../services/types";
import { warmUpWith } from "../../tests/fakes/session";
import { freshStores, makeAtom, seedSession, type Stores } from "../../tests/fakes/stores";

// The browser build of the SQL engine fetches its wasm by URL, which jsdom cannot.
vi.mock("sql.js", async () => await import("sql.js/dist/sql-wasm.js"));

beforeAll(
  warmUpWith(() => import("./fixtures/CardList.svelte")),
  60_000,
);

type Testing = typeof import("@testing-library/svelte") & { tick: () => Promise<void> };
let testing: Testing | undefined;

afterEach(() => {
  testing?.cleanup();
  vi.restoreAllMocks();
});

interface Rendered {
  stores: Stores;
  settings: (typeof import("../../stores/settings.svelte"))["settings"];
  t: Testing;
  container: HTMLElement;
  card: (id: string) => HTMLElement;
  click: (element: Element) => Promise<void>;
  button: (name: string, within?: HTMLElement) => HTMLElement;
}

// The stores, the testing library and the cards are loaded after the module reset
// of freshStores, so all of them share one set of store instances.
async function renderCards(
  list: Atom[],
  setup?: (r: Omit<Rendered, "container" | "card">) => void,
): Promise<Rendered> {
  const stores = await freshStores();
  await seedSession(stores, list);
  stores.sessions.setActive("s1");
  // The marks that live in memory only do not come back from the database.
  for (const { id, unstructured, relevant } of list) {
    if (unstructured !== undefined) stores.atoms.patchAtom(id, { unstructured });
    if (relevant !== undefined) stores.atoms.patchAtom(id, { relevant });
  }
  const t = { ...(await import("@testing-library/svelte")), tick: (await import("svelte")).tick };
  testing = t;
  const { settings } = await import("../../stores/settings.svelte");
  const { default: CardList } = await import("./fixtures/CardList.svelte");
  const click = async (element: Element) => {
    await t.fireEvent.click(element);
  };
  const button = (name: string, within: HTMLElement = document.body) =>
    t.within(within).getByRole("button", { name });
  setup?.({ stores, settings, t, click, button });
  const { container } = t.render(CardList);
  const card = (id: string) => {
    const el = container.querySelector<HTMLElement>(`[data-atom-id="${id}"]`);
    if (!el) throw new Error(`no card for ${id}`);
    return el;
  };
  return { stores, settings, t, container, card, click, button };
}

const title = (el: HTMLElement) => el.querySelector(".atom-card__title");
const popupOf = (el: HTMLElement) => el.querySelector<HTMLElement>(".atom-card__popup");

// root ─ a ─ a1
//      └ b
const tree = () => [
  makeAtom("root", { title: "Root", x: 0, y: 0 }),
  makeAtom("a", { title: "A", body: "Alpha body", parent_id: "root", depth: 1, x: 0, y: 130 }),
  makeAtom("a1", { title: "A1", parent_id: "a", depth: 2, x: 0, y: 202 }),
  makeAtom("b", { title: "B", parent_id: "root", depth: 1, x: 310, y: 130 }),
];

describe("the card", () => {
  it("shows a long title cut with its whole text as tooltip", async () => {
    const long = "x".repeat(61);
    const r = await renderCards([makeAtom("t", { title: long })]);
    expect(title(r.card("t"))?.textContent).toBe(`${"x".repeat(60)}…`);
    expect(title(r.card("t"))?.getAttribute("title")).toBe(long);
  });

  it("previews a distinct body only while closed, and no body equal to its title", async () => {
    const r = await renderCards([
      makeAtom("same", { title: "Same", body: " Same " }),
      makeAtom("other", { title: "Other", body: "Different" }),
    ]);
    const preview = (id: string) => r.card(id).querySelector(".atom-card__preview");
    expect(preview("same")).toBeNull();
    expect(preview("other")?.textContent).toBe("Different");
    await r.click(r.card("same"));
    expect(popupOf(r.card("same"))?.textContent).toContain("Same");
    await r.click(r.card("other"));
    expect(preview("other")).toBeNull();
    expect(popupOf(r.card("other"))?.querySelector(".atom-card__body-text")?.textContent).toBe(
      "Different",
    );
  });

  it("shows body text as plain text, never as mark-up", async () => {
    const r = await renderCards([
      makeAtom("h", { title: "<b>T</b>", body: "<img src=x onerror=alert(1)>" }),
    ]);
    expect(r.card("h").querySelector("img, b")).toBeNull();
    expect(r.card("h").querySelector(".atom-card__preview")?.textContent).toBe(
      "<img src=x onerror=alert(1)>",
    );
  });

  it("opens one popup at a time and keeps an open one open on a second click", async () => {
    const r = await renderCards(tree());
    await r.click(r.card("a"));
    expect(r.stores.atoms.activeAtomId).toBe("a");
    expect(popupOf(r.card("a"))).not.toBeNull();
    await r.click(r.card("a"));
    expect(popupOf(r.card("a"))).not.toBeNull();
    await r.click(r.card("b"));
    expect(popupOf(r.card("a"))).toBeNull();
    expect(popupOf(r.card("b"))).not.toBeNull();
  });

  it("keeps clicks inside the popup from reaching the card or the canvas", async () => {
    const r = await renderCards(tree());
    const canvasClick = vi.fn();
    r.container.querySelector(".canvas")?.addEventListener("click", canvasClick);
    await r.click(r.card("a"));
    const setActive = vi.spyOn(r.stores.atoms, "setActive");
    await r.click(r.button("Colors", r.card("a")));
    await r.click(popupOf(r.card("a"))!);
    expect(setActive).not.toHaveBeenCalled();
    // The click that opened the card reached the canvas, the popup's never.
    expect(canvasClick).toHaveBeenCalledTimes(1);
    expect(r.card("a").querySelector(".atom-card__palette")).not.toBeNull();
  });

  it("picks link ends in Skia mode without opening anything", async () => {
    const r = await renderCards(tree());
    r.stores.atoms.skiaActive = true;
    await r.click(r.card("a"));
    expect(r.stores.skia.linkSourceId).toBe("a");
    await r.click(r.card("a"));
    expect(r.stores.skia.linkSourceId).toBeNull();
    await r.click(r.card("a"));
    await r.click(r.card("b"));
    expect(r.stores.skia.linkSourceId).toBeNull();
    expect(r.stores.skia.links.map((l) => [l.from_id, l.to_id, l.session_id])).toEqual([
      ["a", "b", "s1"],
    ]);
    expect(r.stores.atoms.expandedAtomId).toBeNull();
    expect(r.stores.atoms.activeAtomId).toBeNull();
  });

  it("pastes an armed clipboard entry under the clicked card, with one undo step once stored", async () => {
    const r = await renderCards(tree());
    r.stores.clipboard.copy("a");
    r.stores.clipboard.startDrop(0);
    await r.t.tick();
    expect(r.card("b").classList).toContain("atom-card--drop-pending");
    await r.click(r.card("b"));
    expect(r.stores.clipboard.pendingDropIndex).toBeNull();
    expect(r.stores.atoms.expandedAtomId).toBeNull();
    const pasted = r.stores.atoms.atoms.filter((a) => a.parent_id === "b");
    expect(pasted.map((a) => [a.title, a.depth, a.x, a.y])).toEqual([["A", 2, 310, 260]]);
    await r.stores.settle();
    expect(r.stores.history.canUndo).toBe(true);
    const stored = await r.stores.db.loadAtoms("s1");
    expect(stored.filter((a) => a.title === "A1")).toHaveLength(2);
    // A second card click without arming again selects it.
    await r.click(r.card("a"));
    expect(r.stores.atoms.expandedAtomId).toBe("a");
  });

  it("keeps the arming when no session is active", async () => {
    const r = await renderCards(tree());
    r.stores.clipboard.copy("a");
    r.stores.clipboard.startDrop(0);
    r.stores.sessions.activeSessionId = null;
    await r.click(r.card("b"));
    expect(r.stores.clipboard.pendingDropIndex).toBe(0);
    expect(r.stores.atoms.atoms).toHaveLength(4);
  });
});

describe("the header", () => {
  const leafs = () => [
    makeAtom("raw", { raw_content: "# H\ntext" }),
    makeAtom("parsed", { raw_content: "text", children_parsed: true }),
    makeAtom("empty", { raw_content: "" }),
    makeAtom("loose", { raw_content: "text", unstructured: true }),
    makeAtom("parent", { raw_content: "text" }),
    makeAtom("kid", { parent_id: "parent", depth: 1 }),
  ];
  const explore = (el: HTMLElement) => el.querySelector(".atom-card__explore");

  it("offers + only on an unparsed atom with raw content, no children and a structure", async () => {
    const r = await renderCards(leafs());
    r.stores.atoms.toggleCollapse("parent");
    await r.t.tick();
    expect(
      ["raw", "parsed", "empty", "loose", "parent"].map((id) => explore(r.card(id)) !== null),
    ).toEqual([true, false, false, false, false]);
    expect(
      r.card("loose").querySelector(".atom-card__unstructured-mark")?.getAttribute("title"),
    ).toBe("Structure not detected");
  });

  it.each([
    { mode: "manual", operation: "deepParseAtom" },
    { mode: "semantic", operation: "deepParseAtom" },
    { mode: "ai", operation: "expandAtomMarkdown" },
    { mode: "syntactic", operation: "expandAtomHtml" },
  ] as const)(
    "+ in mode $mode runs $operation and closes the popup",
    async ({ mode, operation }) => {
      const r = await renderCards(leafs());
      r.settings.parserMode = mode;
      r.settings.anthropicKey = "key";
      const run = vi.spyOn(r.stores.atoms, operation).mockResolvedValue();
      r.stores.atoms.setExpanded("parent");
      await r.click(explore(r.card("raw"))!);
      expect(run).toHaveBeenCalledWith("raw");
      expect(r.stores.atoms.expandedAtomId).toBeNull();
      expect(r.stores.atoms.activeAtomId).toBeNull();
    },
  );

  it("shows a running expansion as a disabled …", async () => {
    const r = await renderCards(leafs());
    r.stores.atoms.deepParsingIds = new Set(["raw"]);
    await r.t.tick();
    const button = r.button("Expanding…", r.card("raw"));
    expect(button.textContent).toBe("…");
    expect(button.hasAttribute("disabled")).toBe(true);
  });

  it("collapses and clusters without touching the popup", async () => {
    const r = await renderCards(tree());
    r.stores.atoms.setExpanded("root");
    await r.t.tick();
    await r.click(r.button("Collapse", r.card("root")));
    expect(r.stores.atoms.collapsedAtomIds.has("root")).toBe(true);
    expect(r.button("Expand", r.card("root"))).toBeTruthy();
    await r.click(r.button("Cluster layout", r.card("root")));
    expect(r.stores.atoms.clusterAtomIds.has("root")).toBe(true);
    expect(r.button("Column layout", r.card("root"))).toBeTruthy();
    expect(r.stores.atoms.expandedAtomId).toBe("root");
    expect(r.stores.atoms.activeAtomId).toBeNull();
  });
});

describe("the popup's actions", () => {
  async function opened(id: string, list = tree()) {
    const r = await renderCards(list);
    await r.click(r.card(id));
    return { ...r, popup: () => popupOf(r.card(id))! };
  }

  it("sets the head and closes; on the head, leaves head mode and stays open", async () => {
    const r = await opened("a");
    await r.click(r.button("Set head", r.popup()));
    expect(r.stores.atoms.headAtomId).toBe("a");
    expect(r.stores.atoms.expandedAtomId).toBeNull();
    await r.click(r.card("a"));
    await r.click(r.button("Head", r.popup()));
    expect(r.stores.atoms.headAtomId).toBeNull();
    expect(popupOf(r.card("a"))).not.toBeNull();
  });

  it("flips the relevant mark and closes", async () => {
    const r = await opened("a");
    await r.click(r.button("Relevant", r.popup()));
    expect(r.stores.atoms.find("a")?.relevant).toBe(true);
    expect(r.stores.atoms.expandedAtomId).toBeNull();
    expect(r.card("a").classList).toContain("atom-card--relevant");
  });

  it.each([
    { mode: "syntactic", operation: "exploreSyntactic" },
    { mode: "manual", operation: "exploreSemantic" },
  ] as const)("DeepSearch in mode $mode runs $operation", async ({ mode, operation }) => {
    const r = await opened("a");
    r.settings.parserMode = mode;
    r.settings.anthropicKey = "key";
    const run = vi.spyOn(r.stores.atoms, operation).mockResolvedValue();
    await r.click(r.button("DeepSearch", r.popup()));
    expect(run).toHaveBeenCalledWith("a");
    expect(r.stores.atoms.expandedAtomId).toBeNull();
  });

  it("disables DeepSearch while an expansion runs", async () => {
    const r = await opened("a");
    r.stores.atoms.deepParsingIds = new Set(["a"]);
    await r.t.tick();
    expect(r.button("Searching…", r.popup()).hasAttribute("disabled")).toBe(true);
  });

  it("copies the subtree to the clipboard and closes", async () => {
    const r = await opened("a");
    await r.click(r.button("Copy", r.popup()));
    expect(r.stores.clipboard.entries.map((e) => e.atoms.map((i) => i.title))).toEqual([
      ["A", "A1"],
    ]);
    expect(r.stores.atoms.expandedAtomId).toBeNull();
  });

  it("deletes a leaf at once and asks first for a card with children", async () => {
    const r = await opened("b");
    await r.click(r.button("Delete", r.popup()));
    expect(r.stores.atoms.find("b")).toBeUndefined();
    expect(r.container.querySelector('[data-atom-id="b"]')).toBeNull();

    const long = "L".repeat(70);
    const s = await opened(
      "a",
      tree().map((a) => (a.id === "a" ? { ...a, title: long } : a)),
    );
    await s.click(s.button("Delete", s.popup()));
    expect(s.stores.atoms.find("a")).toBeDefined();
    expect(s.popup().querySelector("strong")?.textContent).toBe(long);
    await s.click(s.button("Keep chain", s.popup()));
    expect(s.stores.atoms.find("a")).toBeUndefined();
    expect(s.stores.atoms.find("a1")?.parent_id).toBe("root");
  });

  it("returns from the delete confirmation with Cancel", async () => {
    const r = await opened("a");
    await r.click(r.button("Delete", r.popup()));
    await r.click(r.button("Cancel", r.popup()));
    expect(r.button("Delete", r.popup())).toBeTruthy();
    await r.click(r.button("Delete", r.popup()));
    await r.click(r.button("Delete all", r.popup()));
    expect(r.stores.atoms.atoms.map((a) => a.id)).toEqual(["root", "b"]);
  });

  it("offers Intercalate only with children and opens the new atom's editor", async () => {
    const r = await opened("b");
    await r.click(r.button("Insert", r.popup()));
    expect(r.t.within(r.popup()).queryByRole("button", { name: "Intercalate" })).toBeNull();
    await r.click(r.button("Child", r.popup()));
    const created = r.stores.atoms.atoms.find((a) => a.parent_id === "b")!;
    await r.t.tick();
    await r.t.tick();
    const input = popupOf(r.card(created.id))?.querySelector<HTMLInputElement>(
      ".atom-card__editor-title",
    );
    expect(input?.value).toBe("New atom");
    expect(r.stores.atoms.insertingAtomId).toBeNull();
    // The menu of b is off again when b reopens.
    await r.click(r.card("b"));
    expect(r.button("Insert", popupOf(r.card("b"))!)).toBeTruthy();
    const a = await opened("a");
    await a.click(a.button("Insert", a.popup()));
    expect(a.button("Intercalate", a.popup())).toBeTruthy();
  });

  it("colours the atom alone as one undo step and fades it down as one more", async () => {
    const r = await opened("root");
    const push = vi.spyOn(r.stores.history, "push");
    await r.click(r.button("Colors", r.popup()));
    await r.click(r.button("Ochre", r.popup()));
    expect(r.stores.atoms.find("root")?.color).toBe("#c8861a");
    expect(r.stores.atoms.find("a")?.color).toBeUndefined();
    expect(push).toHaveBeenCalledTimes(1);
    expect(r.card("root").querySelector(".atom-card__palette")).toBeNull();
    await r.click(r.button("Colors", r.popup()));
    expect(r.button("Ochre", r.popup()).classList).toContain("atom-card__swatch--marked");
    await r.click(r.button("Propagate color to all children (fading)", r.popup()));
    expect(push).toHaveBeenCalledTimes(2);
    expect(["a", "a1", "b"].map((id) => r.stores.atoms.find(id)?.color)).toEqual([
      "rgba(200,134,26,0.72)",
      "rgba(200,134,26,0.52)",
      "rgba(200,134,26,0.72)",
    ]);
    expect(r.card("root").querySelector(".atom-card__palette")).not.toBeNull();
    await r.stores.settle();
    const stored = await r.stores.db.loadAtoms("s1");
    expect(stored.find((a) => a.id === "a1")?.color).toBe("rgba(200,134,26,0.52)");
  });

  it("marks no swatch for a faded colour and clears the descendants of an uncoloured atom", async () => {
    const list = tree().map((a) => (a.id === "a1" ? { ...a, color: "#7a1a1a" } : a));
    const r = await opened(
      "a",
      list.map((a) => (a.id === "a" ? { ...a, color: "rgba(1,2,3,0.52)" } : a)),
    );
    await r.click(r.button("Colors", r.popup()));
    expect(r.popup().querySelectorAll(".atom-card__swatch--marked")).toHaveLength(0);
    await r.click(r.button("Clear", r.popup()));
    await r.click(r.button("Colors", r.popup()));
    await r.click(r.button("Clear color from all children", r.popup()));
    expect(r.stores.atoms.find("a1")?.color).toBeUndefined();
  });

  it("keeps the palette flag when closed by another card, clears it with ×", async () => {
    const r = await opened("a");
    await r.click(r.button("Colors", r.popup()));
    await r.click(r.card("b"));
    await r.click(r.card("a"));
    expect(r.card("a").querySelector(".atom-card__palette")).not.toBeNull();
    await r.click(r.button("Close", r.popup()));
    expect(r.stores.atoms.expandedAtomId).toBeNull();
    await r.click(r.card("a"));
    expect(r.card("a").querySelector(".atom-card__palette")).toBeNull();
  });

  it("hides the button labels while they are off", async () => {
    const r = await opened("a");
    r.settings.showButtonLabels = false;
    await r.t.tick();
    expect(r.popup().querySelector(".atom-card__action-label")).toBeNull();
    expect(r.button("Relevant", r.popup())).toBeTruthy();
  });

  it("shows -empty- for an atom without a body", async () => {
    const r = await opened("b");
    expect(r.popup().querySelector(".atom-card__body-empty")?.textContent).toBe("-empty-");
  });

  it.each([
    ["an answer's section", "## Steps\n- one\n- two", "## Steps\n- one\n- two"],
    [
      "a page's section, its mark-up stripped",
      "<h2>Steps</h2><p>One &amp; <b>two</b></p>",
      "Steps One & two",
    ],
  ])("shows the source text of %s where the body is empty, as plain text", async (_, raw, text) => {
    const r = await opened("s", [makeAtom("s", { title: "Steps", raw_content: raw })]);
    const shown = r.popup().querySelector(".atom-card__body-text")!;
    expect(shown.textContent).toBe(text);
    expect(shown.children).toHaveLength(0);
    expect(r.stores.atoms.find("s")!.body).toBe("");
  });
});

describe("the unstructured panel", () => {
  const loose = () => [makeAtom("u", { raw_content: "some text", unstructured: true, body: "x" })];

  it("offers only the retry and keep; keep clears the mark and the body and closes", async () => {
    const r = await renderCards(loose());
    await r.click(r.card("u"));
    const popup = popupOf(r.card("u"))!;
    expect(popup.textContent).toContain(
      "No structure detected. Try again with a more capable model, or keep as-is and explore manually.",
    );
    expect(r.t.within(popup).queryByRole("button", { name: "DeepSearch" })).toBeNull();
    await r.click(r.button("Keep as-is", popup));
    expect(r.stores.atoms.find("u")).toMatchObject({ unstructured: false, body: "" });
    expect(r.stores.atoms.expandedAtomId).toBeNull();
    expect(r.card("u").querySelector(".atom-card__explore")).not.toBeNull();
  });

  it("retries without closing and disables both buttons while it runs", async () => {
    const r = await renderCards(loose());
    r.settings.anthropicKey = "key";
    const run = vi.spyOn(r.stores.atoms, "retryUnstructured").mockResolvedValue();
    await r.click(r.card("u"));
    await r.click(r.button("Try with better model", popupOf(r.card("u"))!));
    expect(run).toHaveBeenCalledWith("u");
    r.stores.atoms.retryingIds = new Set(["u"]);
    await r.t.tick();
    const popup = popupOf(r.card("u"))!;
    expect(r.button("Analyzing…", popup).hasAttribute("disabled")).toBe(true);
    expect(r.button("Keep as-is", popup).hasAttribute("disabled")).toBe(true);
  });
});

describe("the editor", () => {
  async function editing(id = "a") {
    const r = await renderCards(tree());
    await r.click(r.card(id));
    const popup = () => popupOf(r.card(id))!;
    await r.click(r.button("Edit", popup()));
    const field = (selector: string, root: ParentNode = popup()) =>
      root.querySelector<HTMLInputElement & HTMLTextAreaElement>(selector)!;
    return {
      ...r,
      popup,
      titleField: () => field(".atom-card__editor-title"),
      bodyField: () => field(".atom-card__editor-body"),
      field,
    };
  }

  it("opens on the atom's texts in a wider popup and saves them trimmed", async () => {
    const r = await editing();
    expect(r.popup().classList).toContain("atom-card__popup--editing");
    expect(r.titleField().value).toBe("A");
    expect(r.bodyField().value).toBe("Alpha body");
    await r.t.fireEvent.input(r.titleField(), { target: { value: "  New A  " } });
    await r.t.fireEvent.input(r.bodyField(), { target: { value: " \n \n" } });
    await r.click(r.button("Save", r.popup()));
    await r.stores.settle();
    expect(r.stores.atoms.find("a")).toMatchObject({ title: "New A", body: "" });
    expect(r.popup().querySelector(".atom-card__editor-title")).toBeNull();
    expect(r.button("Edit", r.popup())).toBeTruthy();
    const stored = await r.stores.db.loadAtoms("s1");
    expect(stored.find((a) => a.id === "a")).toMatchObject({ title: "New A", body: "" });
  });

  it("drops an edit whose title is blank", async () => {
    const r = await editing();
    const push = vi.spyOn(r.stores.history, "push");
    await r.t.fireEvent.input(r.titleField(), { target: { value: "   " } });
    await r.t.fireEvent.keyDown(r.titleField(), { key: "Enter" });
    await r.stores.settle();
    expect(r.stores.atoms.find("a")?.title).toBe("A");
    expect(push).not.toHaveBeenCalled();
    expect(r.popup().querySelector(".atom-card__editor-title")).toBeNull();
  });

  it("saves with Enter in the title, cancels with Escape in either field", async () => {
    const r = await editing();
    await r.t.fireEvent.input(r.titleField(), { target: { value: "Typed" } });
    const enter = new KeyboardEvent("keydown", { key: "Enter", cancelable: true, bubbles: true });
    r.titleField().dispatchEvent(enter);
    expect(enter.defaultPrevented).toBe(true);
    await r.stores.settle();
    expect(r.stores.atoms.find("a")?.title).toBe("Typed");

    await r.click(r.button("Edit", r.popup()));
    await r.t.fireEvent.input(r.bodyField(), { target: { value: "changed" } });
    const bodyEnter = new KeyboardEvent("keydown", {
      key: "Enter",
      cancelable: true,
      bubbles: true,
    });
    r.bodyField().dispatchEvent(bodyEnter);
    expect(bodyEnter.defaultPrevented).toBe(false);
    await r.t.fireEvent.keyDown(r.bodyField(), { key: "Escape" });
    expect(r.stores.atoms.find("a")?.body).toBe("Alpha body");
    await r.click(r.button("Edit", r.popup()));
    expect(r.bodyField().value).toBe("Alpha body");
  });

  it("keeps the typed texts across full screen and saves from it, closing both editors", async () => {
    const r = await editing();
    await r.t.fireEvent.input(r.titleField(), { target: { value: "Wide" } });
    await r.click(r.button("Fullscreen", r.popup()));
    const panel = document.body.querySelector<HTMLElement>(".atom-card__fullscreen-panel")!;
    expect(panel).not.toBeNull();
    // Outside the canvas, so its zoom does not apply.
    expect(r.container.contains(panel)).toBe(false);
    expect(r.field(".atom-card__fullscreen-title", panel).value).toBe("Wide");
    await r.t.fireEvent.input(r.field(".atom-card__fullscreen-body", panel), {
      target: { value: "Full body" },
    });
    await r.click(document.body.querySelector(".atom-card__fullscreen-backdrop")!);
    expect(document.body.querySelector(".atom-card__fullscreen-panel")).toBeNull();
    expect(r.bodyField().value).toBe("Full body");
    await r.click(r.button("Fullscreen", r.popup()));
    await r.click(
      r.button("Save", document.body.querySelector<HTMLElement>(".atom-card__fullscreen-panel")!),
    );
    await r.stores.settle();
    expect(r.stores.atoms.find("a")).toMatchObject({ title: "Wide", body: "Full body" });
    expect(document.body.querySelector(".atom-card__fullscreen-panel")).toBeNull();
    expect(r.button("Edit", r.popup())).toBeTruthy();
  });

  it("keeps editing with the typed texts when storing fails", async () => {
    const r = await editing();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const commit = vi
      .spyOn(r.stores.atoms, "commitAtomEdit")
      .mockRejectedValueOnce(new Error("disk"));
    await r.t.fireEvent.input(r.titleField(), { target: { value: "Kept" } });
    await r.click(r.button("Save", r.popup()));
    await r.t.tick();
    expect(r.titleField().value).toBe("Kept");
    await r.click(r.button("Save", r.popup()));
    expect(commit).toHaveBeenCalledTimes(2);
  });

  it("stays in the editor when the popup is closed elsewhere and reopened", async () => {
    const r = await editing();
    await r.t.fireEvent.input(r.titleField(), { target: { value: "Half" } });
    await r.click(r.card("b"));
    await r.click(r.card("a"));
    expect(r.titleField().value).toBe("Half");
  });

  it("keeps wheel events over the body field from the canvas", async () => {
    const r = await editing();
    const wheel = vi.fn();
    r.container.querySelector(".canvas")?.addEventListener("wheel", wheel);
    await r.t.fireEvent.wheel(r.bodyField(), { deltaY: 100 });
    expect(wheel).not.toHaveBeenCalled();
  });
});

describe("the media links", () => {
  const page = `<img src="/a.png" alt="A"><a href="report.pdf">Report</a>`;
  const withMedia = () => [
    makeAtom("m", {
      title: "M",
      raw_content: page,
      children_parsed: true,
      body: "See ![](https://x.org/i.png) and [docs](https://x.org/d)",
    }),
  ];

  it("shows nothing while showMedia is off", async () => {
    const r = await renderCards(withMedia());
    r.settings.parserMode = "syntactic";
    await r.click(r.card("m"));
    expect(r.card("m").querySelector(".atom-card__media, .atom-card__refs")).toBeNull();
  });

  it("lists the page media in syntactic mode with the session's address as base, and the body references", async () => {
    const r = await renderCards(withMedia(), ({ settings, stores }) => {
      settings.showMedia = true;
      settings.parserMode = "syntactic";
      stores.sessions.sessions[0].url = "https://site.org/blog/post";
    });
    await r.click(r.card("m"));
    const items = [...r.card("m").querySelectorAll<HTMLAnchorElement>(".atom-card__media-item")];
    expect(items.map((a) => [a.textContent, a.getAttribute("href"), a.title])).toEqual([
      ["□", "https://site.org/a.png", "A"],
      ["❏", "https://site.org/blog/report.pdf", "Report"],
    ]);
    const refs = [...r.card("m").querySelectorAll(".atom-card__ref")].map((a) => a.textContent);
    expect(refs).toEqual(["□https://x.org/i.png", "↗docs"]);
  });

  it("lists only the body references in other modes, and opens a click outside", async () => {
    const r = await renderCards(withMedia(), ({ settings }) => {
      settings.showMedia = true;
    });
    r.stores.run.bridge.handlers.set("plugin:opener|open_url", () => null);
    await r.click(r.card("m"));
    expect(r.card("m").querySelector(".atom-card__media")).toBeNull();
    await r.click(r.card("m").querySelectorAll(".atom-card__ref")[1]);
    expect(r.stores.run.bridge.calls).toContainEqual({
      cmd: "plugin:opener|open_url",
      args: { url: "https://x.org/d" },
    });
    expect(r.stores.atoms.expandedAtomId).toBe("m");
  });
});

describe("the popup's placement and the preview's hint", () => {
  const box = (left: number, top: number, width: number, height: number) =>
    ({
      left,
      top,
      width,
      height,
      right: left + width,
      bottom: top + height,
      x: left,
      y: top,
    }) as DOMRect;

  function measure(boxes: Record<string, DOMRect>) {
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (
      this: Element,
    ) {
      const match = Object.keys(boxes).find((cls) => this.classList.contains(cls));
      return match ? boxes[match] : box(0, 0, 0, 0);
    });
  }

  it.each([
    {
      name: "moves left at the window's right edge, 8 px inside it",
      // jsdom's window is 1024 wide: the right edge 1160 moves to 1016.
      boxes: {
        "atom-card": box(900, 100, 260, 50),
        "atom-card__popup": box(900, 157, 260, 200),
        canvas: box(0, 0, 1024, 700),
      },
      left: "-144px",
      above: false,
    },
    {
      name: "opens above the card near the bottom of the canvas",
      boxes: {
        "atom-card": box(100, 500, 260, 50),
        "atom-card__popup": box(100, 557, 260, 200),
        canvas: box(0, 0, 1024, 700),
      },
      left: "",
      above: true,
    },
    {
      name: "stays centred below when it fits",
      boxes: {
        "atom-card": box(100, 100, 260, 50),
        "atom-card__popup": box(100, 157, 260, 200),
        canvas: box(0, 0, 1024, 700),
      },
      left: "",
      above: false,
    },
  ])("$name", async ({ boxes, left, above }) => {
    const r = await renderCards(tree());
    measure(boxes);
    await r.click(r.card("a"));
    await r.t.tick();
    const popup = popupOf(r.card("a"))!;
    expect(popup.style.left).toBe(left);
    expect(popup.classList.contains("atom-card__popup--above")).toBe(above);
    // Closing forgets the adjustment; the next opening measures again.
    await r.click(r.button("Close", popup));
    measure({
      ...boxes,
      "atom-card__popup": box(100, 157, 260, 200),
      canvas: box(0, 0, 1024, 700),
    });
    await r.click(r.card("a"));
    await r.t.tick();
    expect(popupOf(r.card("a"))!.style.left).toBe("");
  });

  it("shows the hint while the preview holds more, and drops both when the body becomes the title", async () => {
    // Two lines show; a body of more than 40 characters needs more.
    vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockImplementation(function (
      this: HTMLElement,
    ) {
      return (this.textContent ?? "").length > 40 ? 60 : 34;
    });
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(34);
    const r = await renderCards([
      makeAtom("p", { title: "Short", body: "a long body ".repeat(8) }),
    ]);
    await r.t.tick();
    expect(r.card("p").querySelector(".atom-card__more")?.textContent).toBe("···");
    await r.stores.atoms.commitAtomEdit("p", "Short", "Short");
    await r.t.tick();
    expect(r.card("p").querySelector(".atom-card__preview, .atom-card__more")).toBeNull();
  });
});

describe("a model action without the parser's key", () => {
  const cases = [
    {
      action: "+",
      provider: "claude",
      text: "No Anthropic API key configured. Add it in Settings.",
    },
    {
      action: "DeepSearch",
      provider: "gpt",
      text: "No OpenAI API key configured. Add it in Settings.",
    },
    {
      action: "Try with better model",
      provider: "gemini",
      text: "No Google API key configured. Add it in Settings.",
    },
  ] as const;
  const operations = {
    "+": "deepParseAtom",
    DeepSearch: "exploreSemantic",
    "Try with better model": "retryUnstructured",
  } as const;

  it.each(cases)(
    "$action with $provider shows the chat turn's text on the card and starts nothing",
    async ({ action, provider, text }) => {
      const list = [
        makeAtom("x", {
          title: "X",
          raw_content: "text",
          unstructured: action === "Try with better model",
        }),
      ];
      const r = await renderCards(list);
      Object.assign(r.settings, { parserMode: "semantic", parserProvider: provider });
      const run = vi.spyOn(r.stores.atoms, operations[action]).mockResolvedValue();
      const card = r.card("x");
      if (action === "+") await r.click(card.querySelector(".atom-card__explore")!);
      else {
        await r.click(card);
        await r.click(r.button(action, popupOf(card)!));
      }
      expect(run).not.toHaveBeenCalled();
      expect(card.querySelector(".atom-card__notice")?.textContent).toBe(text);
      // The next click on the card clears it.
      await r.click(card.querySelector(".atom-card__title")!);
      expect(card.querySelector(".atom-card__notice")).toBeNull();
    },
  );

  it("the local server needs no key", async () => {
    const r = await renderCards([makeAtom("x", { raw_content: "text" })]);
    Object.assign(r.settings, { parserMode: "manual", parserProvider: "ollama" });
    const run = vi.spyOn(r.stores.atoms, "deepParseAtom").mockResolvedValue();
    await r.click(r.card("x").querySelector(".atom-card__explore")!);
    expect(run).toHaveBeenCalledWith("x");
    expect(r.card("x").querySelector(".atom-card__notice")).toBeNull();
  });
});
