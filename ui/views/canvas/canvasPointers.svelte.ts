// Pointers on the canvas: panning the empty canvas, dragging a card or a card
// with its descendants, the rubber line's end, and the click after a drag.
// While a card moves only the drag overrides and the drawn elements change;
// the stores take the drop once.
import { SvelteMap } from "svelte/reactivity";
import type { Atom, Position } from "../../services/types";
import { atoms } from "../../stores/atoms.svelte";
import { skia } from "../../stores/skia.svelte";
import {
  ARM_VIBRATION_MS,
  distance,
  DRAG_THRESHOLD,
  dragPosition,
  grabOffset,
  groupDrop,
  groupOf,
  LONG_PRESS_MS,
  memberPlaces,
  type Group,
  type ViewFrame,
} from "./dragging";
import { fieldPoint } from "./navigation";

/** What the pointers need of the canvas view. */
export interface PointerHost {
  container(): HTMLElement | undefined;
  view(): ViewFrame | null;
  sessionAtoms(): readonly Atom[];
  elementOf(id: string): HTMLElement | undefined;
  scrollAt(left: number, top: number): void;
}

export class CanvasPointers {
  readonly dragOverrides = new SvelteMap<string, Position>();
  pressedId = $state<string | null>(null);
  groupMembers = $state.raw<ReadonlySet<string>>(new Set());
  /** The rubber line's end: the pointer's last field point while a link source is set. */
  rubberEnd = $state<Position | null>(null);
  /** Whether the last press moved far enough to drag; the next press or click clears it. */
  moved = false;

  #grab: Position = { x: 0, y: 0 };
  #pressPoint: Position = { x: 0, y: 0 };
  #dragAt: Position | null = null;
  #group: Group | null = null;
  #longPress: ReturnType<typeof setTimeout> | null = null;
  #capturePointer: number | null = null;
  #pan: { start: Position; scroll: { left: number; top: number } } | null = null;
  // Cards placed by hand during a drag; the view's own bindings may not know of it.
  readonly #placedByHand = new Set<string>();

  constructor(private readonly host: PointerHost) {}

  /** The press or click landed on the scroll container or the field itself. */
  onEmptyCanvas(target: EventTarget | null): boolean {
    return (
      target === this.host.container() ||
      (target instanceof HTMLElement && target.dataset.canvasField !== undefined)
    );
  }

  cancelLongPress() {
    if (this.#longPress !== null) clearTimeout(this.#longPress);
    this.#longPress = null;
  }

  #armGroup(id: string) {
    this.#group = groupOf(this.host.sessionAtoms(), id, atoms.positions);
    this.groupMembers = new Set(this.#group.members);
    navigator.vibrate?.(ARM_VIBRATION_MS);
  }

  cardPress = (event: PointerEvent, id: string) => {
    const target = event.target instanceof Element ? event.target : null;
    if (target?.closest("button")) return;
    const view = this.host.view();
    if (!view) return;
    if (event.pointerType !== "mouse") event.preventDefault();
    this.#grab = grabOffset({ x: event.clientX, y: event.clientY }, atoms.positions.get(id), view);
    this.#pressPoint = { x: event.clientX, y: event.clientY };
    this.pressedId = id;
    this.moved = false;
    this.#capturePointer = event.pointerId;
    this.cancelLongPress();
    if (event.pointerType === "mouse" && event.shiftKey) {
      this.#armGroup(id);
      return;
    }
    this.#group = null;
    this.groupMembers = new Set();
    if (event.pointerType !== "mouse") {
      this.#longPress = setTimeout(() => {
        this.#longPress = null;
        this.#armGroup(id);
      }, LONG_PRESS_MS);
    }
  };

  canvasPress = (event: PointerEvent) => {
    const container = this.host.container();
    if (!container || !this.onEmptyCanvas(event.target)) return;
    this.#pan = {
      start: { x: event.clientX, y: event.clientY },
      scroll: { left: container.scrollLeft, top: container.scrollTop },
    };
    container.setPointerCapture?.(event.pointerId);
    event.preventDefault();
  };

  #place(id: string, at: Position, view: Pick<ViewFrame, "padX" | "padY">) {
    const element = this.host.elementOf(id);
    if (!element) return;
    this.#placedByHand.add(id);
    element.style.left = `${at.x + view.padX}px`;
    element.style.top = `${at.y + view.padY}px`;
  }

  move = (event: PointerEvent) => {
    const view = this.host.view();
    if (!view) return;
    if (skia.linkSourceId !== null)
      this.rubberEnd = fieldPoint(
        event.clientX,
        event.clientY,
        view.container,
        view.scroll,
        view.zoom,
      );
    const pan = this.#pan;
    if (pan) {
      this.host.scrollAt(
        pan.scroll.left - (event.clientX - pan.start.x),
        pan.scroll.top - (event.clientY - pan.start.y),
      );
    }
    const id = this.pressedId;
    if (id === null) return;
    const point = { x: event.clientX, y: event.clientY };
    if (this.#longPress !== null) {
      if (distance(point, this.#pressPoint) <= DRAG_THRESHOLD) return;
      this.cancelLongPress();
    }
    if (!this.moved) {
      if (distance(point, this.#pressPoint) < DRAG_THRESHOLD) return;
      if (this.#capturePointer !== null)
        this.host.container()?.setPointerCapture?.(this.#capturePointer);
      this.#capturePointer = null;
    }
    this.moved = true;
    const at = dragPosition(point, this.#grab, view);
    this.#dragAt = at;
    // The drawn cards are placed at once; the overrides carry the lines and
    // place the members that come into the window during the drag.
    this.dragOverrides.set(id, at);
    this.#place(id, at, view);
    if (this.#group) {
      for (const member of memberPlaces(at, this.#group)) {
        this.dragOverrides.set(member.id, { x: member.x, y: member.y });
        this.#place(member.id, member, view);
      }
    }
  };

  end = () => {
    this.cancelLongPress();
    const id = this.pressedId;
    const at = this.#dragAt;
    if (id !== null && this.moved && at !== null) {
      if (this.#group) atoms.setPositionsBatch(groupDrop(id, at, this.#group));
      else atoms.setPosition(id, at.x, at.y);
    }
    this.#dragAt = null;
    this.dragOverrides.clear();
    this.#settlePlacedCards();
    this.pressedId = null;
    this.#capturePointer = null;
    this.#group = null;
    this.groupMembers = new Set();
    this.#pan = null;
    if (skia.linkSourceId === null) this.rubberEnd = null;
  };

  // After the drop the bindings may hold the value they held before the drag (the
  // field grew by just as much as the card moved), so they would not write it
  // again: put each hand-placed card where the stores now say it is.
  #settlePlacedCards() {
    const view = this.host.view();
    if (view) {
      for (const id of this.#placedByHand)
        this.#place(id, atoms.positions.get(id) ?? { x: 0, y: 0 }, view);
    }
    this.#placedByHand.clear();
  }

  /** The click that ends a drag never reaches the card. */
  swallowDragClick = (event: MouseEvent) => {
    if (!this.moved) return;
    event.stopPropagation();
    event.preventDefault();
    this.moved = false;
  };
}
