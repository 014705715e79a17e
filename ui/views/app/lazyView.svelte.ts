// A view the first frame does not show, fetched as a chunk of its own: when it
// is first needed, or once start-up is done, whichever comes first. Until then
// `view` is null and the shell draws nothing in its place.

export interface LazyView<T> {
  readonly view: T | null;
  /** Fetches the module once; later calls answer the same promise. */
  load(): Promise<void>;
}

export function lazyView<T>(fetchModule: () => Promise<{ default: T }>): LazyView<T> {
  let view = $state.raw<T | null>(null);
  let loading: Promise<void> | null = null;
  return {
    get view() {
      return view;
    },
    load() {
      loading ??= fetchModule().then(
        (module) => {
          view = module.default;
        },
        (error: unknown) => {
          // Left unloaded, so the next call tries again.
          loading = null;
          console.error("[tavro:init] view", error);
        },
      );
      return loading;
    },
  };
}
