import { describe, expect, it } from "vitest";
import { cardLook, type CardStates } from "./cardLook";

const plain: CardStates = {
  unstructured: false,
  head: false,
  relevant: false,
  parsing: false,
  linkSource: false,
  dropPending: false,
  depth: 1,
  shadow: false,
  active: false,
  open: false,
  color: null,
};
const ACCENT = "var(--color-accent)";
const SOFT = "var(--color-border-soft, var(--color-border))";

describe("cardLook", () => {
  it.each([
    { name: "a plain card", states: {}, border: "var(--color-border)", ring: "none" },
    { name: "active at depth 1", states: { active: true }, border: ACCENT, ring: "none" },
    {
      name: "active at depth 2 keeps the soft border",
      states: { active: true, depth: 2 },
      border: SOFT,
    },
    { name: "depth 5 like depth 2", states: { depth: 5, open: true }, border: SOFT },
    {
      name: "shadow wins over active",
      states: { shadow: true, active: true },
      border: "var(--color-border)",
    },
    {
      name: "unstructured wins over head",
      states: { unstructured: true, head: true },
      border: "#f59e0b",
      ring: "0 0 0 1px color-mix(in srgb, #f59e0b 13%, transparent)",
    },
    {
      name: "head wins over relevant",
      states: { head: true, relevant: true },
      border: ACCENT,
      ring: `0 0 0 2px color-mix(in srgb, ${ACCENT} 20%, transparent)`,
    },
    {
      name: "relevant wins over link source",
      states: { relevant: true, linkSource: true },
      border: "#4a9eff",
      ring: "0 0 0 1px color-mix(in srgb, #4a9eff 20%, transparent)",
    },
    {
      name: "link source",
      states: { linkSource: true, depth: 3 },
      border: ACCENT,
      ring: `0 0 0 2px ${ACCENT}`,
    },
    { name: "drop pending at depth 2", states: { dropPending: true, depth: 2 }, border: ACCENT },
  ])("$name", ({ states, border, ring }) => {
    const look = cardLook({ ...plain, ...states });
    expect(look.border).toBe(border);
    if (ring !== undefined) expect(look.ring).toBe(ring);
  });

  it.each([
    { name: "keeps its own colour on the left", states: {}, left: "#7a1a1a" },
    { name: "relevant takes the left side blue", states: { relevant: true }, left: "#4a9eff" },
    { name: "head takes the left side", states: { head: true }, left: ACCENT },
    { name: "drop pending keeps the colour", states: { dropPending: true }, left: "#7a1a1a" },
  ])("a coloured card $name", ({ states, left }) => {
    expect(cardLook({ ...plain, color: "#7a1a1a", ...states }).left).toBe(left);
  });

  it("has no left side without a colour", () => {
    expect(cardLook({ ...plain, relevant: true }).left).toBeNull();
  });
});
