// The set-up shared by the view tests that render over a real SQL engine under
// jsdom: the engine's wasm served and the engine warmed up once per file (the
// first load compiles it, slow on a busy machine), and after each test the
// rendered view unmounted and the spies restored.
import { afterEach, beforeAll, vi } from "vitest";
import { serveSqlWasm, stubAnimations } from "./jsdom";
import { warmUpWith } from "./session";

let unmount: (() => void) | null = null;

export interface ViewTestOptions {
  animations?: boolean;
  /** Views compiled once before the tests, so no test's time limit measures their first load. */
  views?: (() => Promise<unknown>)[];
}

export function setUpViewTests(options: ViewTestOptions = {}): void {
  beforeAll(async () => {
    serveSqlWasm();
    if (options.animations) stubAnimations();
    await warmUpWith(...(options.views ?? []))();
  }, 60_000);
  afterEach(() => {
    unmount?.();
    unmount = null;
    vi.restoreAllMocks();
  });
}

/** Registers the rendered view's cleanup, run once the current test ends. */
export function unmountAfterTest(cleanup: () => void): void {
  unmount = cleanup;
}
