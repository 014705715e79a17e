import { nativeBridge, type BridgeEvent } from "./core";

export type { BridgeEvent } from "./core";
export type UnlistenFn = () => void;

/** Listens to an event that native code emits; the answer stops listening. */
export async function listen<T>(
  event: string,
  handler: (event: BridgeEvent<T>) => void,
): Promise<UnlistenFn> {
  const bridge = nativeBridge();
  const id = await bridge.listen(event, handler as (event: BridgeEvent<unknown>) => void);
  return () => {
    void bridge.unlisten(event, id);
  };
}
