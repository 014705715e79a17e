// Placeholder until the touch mode lands: the one interface-wide flag.
import { settings } from "../stores/settings.svelte";

const flag = {
  get isTouch(): boolean {
    return settings.forceTouch;
  },
};

export function useTouchMode(): { readonly isTouch: boolean } {
  return flag;
}
