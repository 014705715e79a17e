// The fixed reference text of the help dialog, section by section.

export interface HelpEntry {
  keys: string;
  description: string;
}

export interface HelpSection {
  title: string;
  entries: HelpEntry[];
}

const entries = (rows: [string, string][]): HelpEntry[] =>
  rows.map(([keys, description]) => ({ keys, description }));

export const CANVAS_SECTION: HelpSection = {
  title: "Canvas",
  entries: entries([
    ["Drag", "Move a single atom"],
    ["Shift + Drag", "Move atom and all its descendants as a group"],
    ["Drag on empty space", "Pan the canvas"],
    ["Scroll", "Zoom in / out (centered on cursor)"],
    ["Double-click on empty space", "Fit all atoms in view"],
    ["⊡", "Fit all atoms in view (top-right button)"],
  ]),
};

export const ATOMS_SECTION: HelpSection = {
  title: "Atoms",
  entries: entries([
    ["Click", "Select atom and open popup"],
    ["+", "Deep-parse atom into child atoms (second level, on demand)"],
    ["›", "Collapse / expand atom children"],
    ["Set head", "Focus the canvas on this atom and its subtree"],
    ["↩", "Exit head mode and return to full view"],
    ["Relevant", "Mark atom with a blue border (highlight)"],
    ["Edit", "Edit atom title and body in-place"],
    ["Delete", "Delete atom — if it has children, choose: keep chain or delete all"],
    ["~", "Atom badge: structure not detected — open to retry or keep as-is"],
  ]),
};

export const PARSER_SECTION: HelpSection = {
  title: "Parser",
  entries: entries([
    [
      "Syntactic",
      "Extract structure from headings, bullets, and formatting (no LLM if structure exists)",
    ],
    ["Semantic", "Group by meaning — Haiku identifies macro-sections even without formatting"],
    [
      "Try with better model",
      "If no structure detected, retry with a more capable model (same provider, better tier)",
    ],
    ["Keep as-is", "Accept the unstructured atom — use + to parse manually"],
  ]),
};

export const SESSIONS_SECTION: HelpSection = {
  title: "Sessions & Input",
  entries: entries([
    ["Input bar", "Type a prompt — response is parsed into atoms automatically"],
    ["Noise toggle", "Include / exclude noise atoms (greetings, CTAs, filler)"],
    ["History panel", "Browse past sessions — pin to keep, click to switch"],
    ["Double-click session title", "Rename session inline"],
  ]),
};

export const TOUCH_SECTION: HelpSection = {
  title: "Touch gestures",
  entries: entries([
    ["Tap atom", "Select atom and open popup"],
    ["Drag atom", "Move a single atom"],
    ["Long press → Drag", "Move atom and all its descendants as a group"],
    ["Drag on empty space", "Pan the canvas"],
    ["Pinch", "Zoom in / out"],
  ]),
};

export const KEYBOARD_SECTION: HelpSection = {
  title: "Keyboard",
  entries: entries([
    ["F1", "Open / close this help"],
    ["Esc", "Close this help"],
    ["Ctrl + Z", "Undo last action"],
    ["Ctrl + Shift + Z", "Redo"],
    ["Ctrl + Y", "Redo (alternative)"],
  ]),
};

/** The sections in the order shown; the touch section only in touch mode. */
export function helpSections(isTouch: boolean): HelpSection[] {
  return [
    CANVAS_SECTION,
    ATOMS_SECTION,
    PARSER_SECTION,
    SESSIONS_SECTION,
    ...(isTouch ? [TOUCH_SECTION] : []),
    KEYBOARD_SECTION,
  ];
}
