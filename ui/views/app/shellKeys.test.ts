import { describe, expect, it } from "vitest";
import { shortcutFor, type Shortcut } from "./shellKeys";

describe("window shortcuts", () => {
  const cases: [
    string,
    string,
    { ctrl?: boolean; shift?: boolean; field?: boolean; armed?: boolean },
    Shortcut | null,
  ][] = [
    ["F1", "F1", {}, "help"],
    ["F1 in a text field", "F1", { field: true }, "help"],
    ["Escape with a drop armed", "Escape", { armed: true }, "cancelDrop"],
    ["Escape with nothing armed", "Escape", {}, null],
    ["Ctrl+Z", "z", { ctrl: true }, "undo"],
    ["Ctrl+Z in a text field", "z", { ctrl: true, field: true }, null],
    ["Ctrl+Shift+Z", "Z", { ctrl: true, shift: true }, "redo"],
    ["Ctrl+Y", "y", { ctrl: true }, "redo"],
    ["Ctrl+Y in a text field", "y", { ctrl: true, field: true }, null],
    ["Ctrl+Shift+Y", "Y", { ctrl: true, shift: true }, null],
    ["Ctrl+Shift with a lower-case z", "z", { ctrl: true, shift: true }, null],
    ["z alone", "z", {}, null],
  ];
  it.each(cases)(
    "%s",
    (_, key, { ctrl = false, shift = false, field = false, armed = false }, want) => {
      expect(shortcutFor({ key, ctrlKey: ctrl, shiftKey: shift, inTextField: field }, armed)).toBe(
        want,
      );
    },
  );
});
