// The values App provides to every view below it (reactive: App passes a $state
// object). A view rendered without App sees the defaults.
import { getContext, setContext } from "svelte";

export interface AppValues {
  includeNoise: boolean;
  isLoading: boolean;
  isInputThinking: boolean;
}

const KEY = Symbol("tavro.app-values");
const DEFAULTS: AppValues = Object.freeze({
  includeNoise: true,
  isLoading: false,
  isInputThinking: false,
});

export function provideAppValues(values: AppValues): void {
  setContext(KEY, values);
}

export function appValues(): AppValues {
  return getContext<AppValues | undefined>(KEY) ?? DEFAULTS;
}

/** The values App provides, or undefined for a view rendered without App. */
export function providedAppValues(): AppValues | undefined {
  return getContext<AppValues | undefined>(KEY);
}
