// What component tests under jsdom need from the window beyond jsdom itself.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

/** Serves the SQL engine's wasm file to its browser build, which fetches it by a bare name. */
export function serveSqlWasm(): void {
  const wasm = readFileSync(
    createRequire(import.meta.url).resolve("sql.js/dist/sql-wasm-browser.wasm"),
  );
  const realFetch = globalThis.fetch;
  globalThis.fetch = (input, init) =>
    String(input).endsWith(".wasm")
      ? Promise.resolve(new Response(wasm, { headers: { "content-type": "application/wasm" } }))
      : realFetch(input, init);
}

/** jsdom has no Web Animations; transitions only need an animation that finishes. */
export function stubAnimations(): void {
  Element.prototype.animate ??= function () {
    const animation = {
      onfinish: null as null | (() => void),
      cancel() {},
      finished: Promise.resolve(),
    };
    setTimeout(() => animation.onfinish?.(), 0);
    return animation as unknown as Animation;
  };
}
