// Touch mode, one flag for the whole interface: on while the device's pointer is
// coarse, or while the user forces it. The setting can only force it on.
import { settings } from "../../stores/settings.svelte";

export const COARSE_POINTER_QUERY = "(pointer: coarse)";

let coarsePointer = $state(false);

// Read once when the script loads and followed for the rest of the run, so a
// change of pointer device switches touch mode without a restart.
if (typeof window !== "undefined" && typeof window.matchMedia === "function") {
  const query = window.matchMedia(COARSE_POINTER_QUERY);
  coarsePointer = query.matches;
  query.addEventListener("change", (event) => {
    coarsePointer = event.matches;
  });
}

const touchMode = {
  get isTouch(): boolean {
    return settings.forceTouch || coarsePointer;
  },
};

export function useTouchMode(): { readonly isTouch: boolean } {
  return touchMode;
}
