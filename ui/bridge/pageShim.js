// @ts-check
// Injected by the native shell into our own pages before any of their scripts
// (not subject to the page's content policy): the frozen `window.__TAVRO__`
// (invoke, listen, unlisten) and the event entry point that native code calls
// with the event's name and its payload as JSON text.
(() => {
  "use strict";
  const handler =
    window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tavro;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  /** @param {unknown} e */
  const errorText = (e) => (e instanceof Error ? e.message : typeof e === "string" ? e : String(e));

  /**
   * @param {unknown} cmd
   * @param {unknown} [args]
   * @returns {Promise<unknown>}
   */
  const invoke = (cmd, args) => {
    if (typeof cmd !== "string") return Promise.reject("invalid command name");
    const raw = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    try {
      // One JSON text crosses to the native side much faster than a structured
      // object; answers come back the same way.
      const message = JSON.stringify(
        raw ? { cmd, bytes: true } : { cmd, args: args === undefined ? {} : args },
      );
      return post(message).then(
        (text) => JSON.parse(text),
        (e) => Promise.reject(errorText(e)),
      );
    } catch (e) {
      return Promise.reject(errorText(e));
    }
  };

  /** @typedef {{ event: string, id: number, payload: unknown }} PageEvent */
  /** @type {Map<number, { event: string, fn: (event: PageEvent) => void }>} */
  const handlers = new Map();
  let nextId = 1;
  /**
   * @param {string} event
   * @param {(event: PageEvent) => void} fn
   */
  const listen = async (event, fn) => {
    if (typeof fn !== "function") throw "listener must be a function";
    const id = nextId++;
    handlers.set(id, { event, fn });
    try {
      await invoke("plugin:event|listen", { event, handler: id });
    } catch (e) {
      handlers.delete(id);
      throw e;
    }
    return id;
  };
  /**
   * @param {string} event
   * @param {number} id
   */
  const unlisten = async (event, id) => {
    handlers.delete(id);
    await invoke("plugin:event|unlisten", { event, eventId: id });
  };
  /**
   * @param {string} name
   * @param {string} text
   */
  const dispatch = (name, text) => {
    const payload = JSON.parse(text);
    for (const [id, h] of handlers) {
      if (h.event !== name) continue;
      try {
        h.fn({ event: name, id, payload });
      } catch (e) {
        console.error(e);
      }
    }
  };

  /** @param {object} value */
  const fixed = (value) => ({
    value: Object.freeze(value),
    writable: false,
    configurable: false,
    enumerable: false,
  });
  Object.defineProperty(window, "__TAVRO__", fixed({ invoke, listen, unlisten }));
  Object.defineProperty(window, "__TAVRO_IPC__", fixed({ dispatch }));
})();
