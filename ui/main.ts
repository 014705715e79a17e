import { mount } from "svelte";
import "./views/app/global.css";
import App from "./views/App.svelte";

const target = document.getElementById("app");
if (!target) throw new Error("missing #app");
export default mount(App, { target });

// The end-to-end build exposes the stores to its tests; other builds drop this.
if (import.meta.env.MODE === "e2e") void import("./e2eHooks");
