// The view over the field: zoom about the pointer, the fit, centring and the
// chain from window points to field points. The field is scaled by `zoom` about
// its top-left corner, so field point (fx, fy) lies at (fx × zoom, fy × zoom) in
// scroll coordinates.
import type { Atom, Position } from "../../services/types";
import { CARD_WIDTH, type PositionLookup } from "./field";

export const ZOOM_MIN = 0.15;
export const ZOOM_MAX = 2;
export const ZOOM_STEP = 0.08;
export const FIT_ZOOM = 0.8;
/** Card height counted by the fit's bounding box, whatever the real heights. */
export const FIT_CARD_HEIGHT = 80;
/** Distance of atom coordinate (0, 0) from the container's top-left corner after a reset. */
export const ORIGIN_INSET = 48;
/** Distance of a centred head card's top below the container's top edge. */
export const HEAD_TOP_INSET = 60;

export interface Scroll {
  left: number;
  top: number;
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The zoom after one wheel step, or null when the bound leaves it unchanged. */
export function wheelZoom(zoom: number, deltaY: number): number | null {
  const step = deltaY > 0 ? -ZOOM_STEP : ZOOM_STEP;
  // Rounded so that repeated steps do not drift away from the bounds' values.
  const next = Math.round(Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom + step)) * 1e9) / 1e9;
  return next === zoom ? null : next;
}

/** Scroll offsets that keep the field point under (px, py) of the container in place. */
export function zoomScroll(
  scroll: Scroll,
  px: number,
  py: number,
  oldZoom: number,
  newZoom: number,
): Scroll {
  const f = newZoom / oldZoom;
  return { left: (scroll.left + px) * f - px, top: (scroll.top + py) * f - py };
}

/** The field point under window point (cx, cy). */
export function fieldPoint(
  cx: number,
  cy: number,
  container: Pick<Box, "left" | "top">,
  scroll: Scroll,
  zoom: number,
): Position {
  return {
    x: (cx - container.left + scroll.left) / zoom,
    y: (cy - container.top + scroll.top) / zoom,
  };
}

/** Scroll offsets that put field point (fx, fy) in the middle of the container. */
export function centreScroll(
  fx: number,
  fy: number,
  zoom: number,
  width: number,
  height: number,
): Scroll {
  return { left: fx * zoom - width / 2, top: fy * zoom - height / 2 };
}

/** Scroll offsets that put atom coordinate (0, 0) 48 px from the container's corner. */
export function originScroll(padX: number, padY: number, zoom: number): Scroll {
  return { left: padX * zoom - ORIGIN_INSET, top: padY * zoom - ORIGIN_INSET };
}

/** Scroll offsets for a head card: centred across, its top 60 px below the top edge. */
export function headScroll(
  head: Position,
  padX: number,
  padY: number,
  zoom: number,
  width: number,
): Scroll {
  return {
    left: (head.x + padX + CARD_WIDTH / 2) * zoom - width / 2,
    top: (head.y + padY) * zoom - HEAD_TOP_INSET,
  };
}

/** Scroll offsets that put the middle of a card at stored place `at` in the middle of the container. */
export function revealScroll(
  at: Position,
  padX: number,
  padY: number,
  zoom: number,
  width: number,
  height: number,
): Scroll {
  return centreScroll(
    at.x + padX + CARD_WIDTH / 2,
    at.y + padY + FIT_CARD_HEIGHT / 2,
    zoom,
    width,
    height,
  );
}

/**
 * The field point the fit centres on: the middle of the bounding box of the
 * root cards (all cards when there is no root), or null when none has a position.
 */
export function fitCentre(
  roots: readonly Atom[],
  sessionAtoms: readonly Atom[],
  positions: PositionLookup,
  padX: number,
  padY: number,
): Position | null {
  const considered = roots.length > 0 ? roots : sessionAtoms;
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const atom of considered) {
    const at = positions.get(atom.id);
    if (!at) continue;
    left = Math.min(left, at.x);
    top = Math.min(top, at.y);
    right = Math.max(right, at.x + CARD_WIDTH);
    bottom = Math.max(bottom, at.y + FIT_CARD_HEIGHT);
  }
  if (left === Infinity) return null;
  return { x: (left + right) / 2 + padX, y: (top + bottom) / 2 + padY };
}

/** The middle of the visible part of the canvas in atom coordinates. */
export function visibleCentre(
  scroll: Scroll,
  width: number,
  height: number,
  zoom: number,
  padX: number,
  padY: number,
): Position {
  return {
    x: (scroll.left + width / 2) / zoom - padX,
    y: (scroll.top + height / 2) / zoom - padY,
  };
}
