import { flushSync, mount } from "svelte";
import "./views/app/global.css";
import App from "./views/App.svelte";

const target = document.getElementById("app");
if (!target) throw new Error("missing #app");
const app = mount(App, { target });
// The start-up sequence begins here, not after the page's first layout: its
// first database requests are then answered while that layout runs.
flushSync();
export default app;

// The end-to-end build exposes the stores to its tests; other builds drop this.
if (import.meta.env.MODE === "e2e") void import("./e2eHooks");
