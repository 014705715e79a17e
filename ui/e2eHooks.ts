// Only in the interface's end-to-end build: the services and stores, reachable
// from WebDriver scripts as window.__TAVRO_TEST__.
import * as database from "./services/storage/database";
import { atoms } from "./stores/atoms.svelte";
import { clipboard } from "./stores/clipboard.svelte";
import { history } from "./stores/history.svelte";
import { sessions } from "./stores/sessions.svelte";
import { settings } from "./stores/settings.svelte";
import { skia } from "./stores/skia.svelte";

Object.defineProperty(window, "__TAVRO_TEST__", {
  value: Object.freeze({ database, atoms, clipboard, history, sessions, settings, skia }),
});
