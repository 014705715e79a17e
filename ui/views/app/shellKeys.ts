// The window-wide keyboard shortcuts: which one a key-down event asks for.

export type Shortcut = "help" | "cancelDrop" | "undo" | "redo";

export interface KeyInput {
  key: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  /** The event's target is an input or a textarea element. */
  inTextField: boolean;
}

export function shortcutFor(input: KeyInput, dropArmed: boolean): Shortcut | null {
  if (input.key === "F1") return "help";
  if (input.key === "Escape") return dropArmed ? "cancelDrop" : null;
  // In a text field Ctrl+Z and the others belong to the field's own editing.
  if (!input.ctrlKey || input.inTextField) return null;
  if (input.key === "z" && !input.shiftKey) return "undo";
  if (input.key === "Z" || input.key === "y") return "redo";
  return null;
}

export function isTextField(target: EventTarget | null): boolean {
  if (typeof Element === "undefined" || !(target instanceof Element)) return false;
  const name = target.tagName;
  return name === "INPUT" || name === "TEXTAREA";
}
