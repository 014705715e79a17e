// The page side of the command bridge. The native shell injects a frozen
// `window.__TAVRO__` before any page script runs; everything here goes through it.

export interface NativeBridge {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: (event: BridgeEvent<unknown>) => void): Promise<number>;
  unlisten(event: string, id: number): Promise<void>;
}

export interface BridgeEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export function nativeBridge(): NativeBridge {
  const bridge = (globalThis as { __TAVRO__?: NativeBridge }).__TAVRO__;
  if (!bridge) throw new Error("The native bridge is not available");
  return bridge;
}

/** Calls a command of the application or of a plugin ("plugin:NAME|CMD"). */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return nativeBridge().invoke(cmd, args) as Promise<T>;
}
