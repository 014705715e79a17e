// Where a card's popup opens: below the card, moved left when it would leave the
// window, above the card when it would reach below the canvas's visible area.

export const POPUP_GAP = 6;
export const POPUP_EDGE_MARGIN = 8;

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface PopupPlacement {
  /** Left of the popup relative to the card, in the card's own pixels; null keeps it centred. */
  left: number | null;
  above: boolean;
}

export const CENTRED_BELOW: PopupPlacement = Object.freeze({ left: null, above: false });

/**
 * `popup` and `card` are window boxes measured at the unadjusted place; `scale`
 * is the canvas zoom in effect (window pixels per card pixel).
 */
export function placePopup(
  popup: Box,
  card: Box,
  windowWidth: number,
  visibleBottom: number,
  scale = 1,
): PopupPlacement {
  const limit = windowWidth - POPUP_EDGE_MARGIN;
  const left =
    popup.right > windowWidth ? (popup.left - (popup.right - limit) - card.left) / scale : null;
  const above = popup.bottom > visibleBottom - POPUP_EDGE_MARGIN;
  return { left, above };
}
