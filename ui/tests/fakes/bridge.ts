// Installs a fake of the native bridge (window.__TAVRO__) for tests: SQL commands go
// to the given SQL fake, other commands to the handlers by name.
import type { NativeBridge } from "../../bridge/core";
import type { FakeSqlPlugin } from "./sqlPlugin";

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface FakeBridge {
  handlers: Map<string, CommandHandler>;
  /** Commands other than SQL ones, in the order received. */
  calls: { cmd: string; args: Record<string, unknown> }[];
}

export function installFakeBridge(sql: FakeSqlPlugin | null): FakeBridge {
  const fake: FakeBridge = { handlers: new Map(), calls: [] };
  const bridge: NativeBridge = {
    async invoke(cmd, args) {
      const record = (args ?? {}) as Record<string, unknown>;
      if (cmd.startsWith("plugin:sql|")) {
        if (!sql) throw "plugin sql not found";
        return sql.invoke(cmd, record);
      }
      fake.calls.push({ cmd, args: record });
      const handler = fake.handlers.get(cmd);
      if (!handler) throw `command ${cmd} not found`;
      return handler(record);
    },
    listen: async () => 0,
    unlisten: async () => undefined,
  };
  (globalThis as { __TAVRO__?: NativeBridge }).__TAVRO__ = bridge;
  return fake;
}

export type EventListener = (event: { payload: unknown }) => void;

/**
 * Makes the installed bridge keep the listeners it is given, by event name, so a
 * test can see what listens and send events of its own.
 */
export function captureListeners(): Map<string, EventListener> {
  const listeners = new Map<string, EventListener>();
  const holder = globalThis as { __TAVRO__?: NativeBridge };
  holder.__TAVRO__ = {
    ...holder.__TAVRO__!,
    listen: async (event, handler) => {
      listeners.set(event, handler as EventListener);
      return 1;
    },
    unlisten: async (event) => void listeners.delete(event),
  };
  return listeners;
}

/** A call as the bridge would carry it: its arguments through JSON. */
export interface RecordedCall {
  cmd: string;
  args: unknown;
}

/** Installs a bridge that answers every command with null and keeps what it was sent. */
export function installRecordingBridge(): RecordedCall[] {
  const calls: RecordedCall[] = [];
  (globalThis as { __TAVRO__?: NativeBridge }).__TAVRO__ = {
    invoke: (cmd, args) => {
      calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
      return Promise.resolve(null);
    },
    listen: async () => 0,
    unlisten: async () => undefined,
  };
  return calls;
}
