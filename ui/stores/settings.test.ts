import { afterEach, describe, expect, it } from "vitest";
import { memoryStore } from "../services/storage/localStore";
import { installFakeSecretBridge, type FakeSecretBridge } from "./fixtures/fakeSecretBridge";
import { SETTINGS_DEFAULTS, SETTINGS_FIELDS } from "./settingsRecord";
import { SettingsStore } from "./settings.svelte";

const KEY = "tavro_settings";

function storeWith(text?: string) {
  const storage = memoryStore(text === undefined ? {} : { [KEY]: text });
  return { storage, settings: new SettingsStore(storage) };
}

function stored(storage: ReturnType<typeof memoryStore>) {
  const text = storage.getItem(KEY);
  return text === null ? null : JSON.parse(text);
}

let bridge: FakeSecretBridge | undefined;
afterEach(() => bridge?.remove());

describe("reading the settings record", () => {
  it.each([
    ["absent", undefined],
    ["empty", ""],
    ["not JSON", "{parserMode: semantic"],
    ["a JSON array", '["semantic"]'],
    ["a JSON string", '"semantic"'],
    ["JSON null", "null"],
  ])("falls back to every default when the item is %s", (_case, text) => {
    const { settings, storage } = storeWith(text);
    expect(settings.record()).toEqual(SETTINGS_DEFAULTS);
    expect(storage.getItem(KEY)).toBe(text ?? null);
  });

  it("takes a record holding only parserMode over the defaults", () => {
    const { settings } = storeWith('{"parserMode":"semantic"}');
    expect(settings.record()).toEqual({ ...SETTINGS_DEFAULTS, parserMode: "semantic" });
  });

  it("lays a partial record over the defaults, taking values unchecked and ignoring strangers", () => {
    const { settings } = storeWith('{"parserMode":"semantic","tokenBudget":"lots","colour":"red"}');
    expect(settings.record()).toEqual({
      ...SETTINGS_DEFAULTS,
      parserMode: "semantic",
      tokenBudget: "lots",
    });
    expect(settings).not.toHaveProperty("colour");
  });
});

describe("save", () => {
  it("writes the sixteen fields in order, replacing a broken record", () => {
    const { settings, storage } = storeWith("not json");
    settings.parserMode = "ai";
    settings.save();
    const text = storage.getItem(KEY)!;
    expect(Object.keys(JSON.parse(text))).toEqual(SETTINGS_FIELDS);
    expect(JSON.parse(text).parserMode).toBe("ai");
    expect(text).not.toMatch(/\s/);
  });

  it("never writes the key members", () => {
    const { settings, storage } = storeWith();
    settings.anthropicKey = "sk-ant-secret";
    settings.save();
    expect(storage.getItem(KEY)).not.toContain("sk-ant-secret");
  });
});

describe("loadKeys", () => {
  it("reads the three accounts one after the other and fills the members", async () => {
    bridge = installFakeSecretBridge({ anthropicKey: "a-1", googleKey: "g-1" });
    const { settings, storage } = storeWith();
    await settings.loadKeys();
    expect(bridge.calls.map((c) => c.args.key)).toEqual(["anthropicKey", "openaiKey", "googleKey"]);
    expect([settings.anthropicKey, settings.openaiKey, settings.googleKey]).toEqual([
      "a-1",
      "",
      "g-1",
    ]);
    expect(storage.getItem(KEY)).toBeNull();
  });

  it("moves a key of an older record into the secret store and rewrites the record without it", async () => {
    bridge = installFakeSecretBridge();
    const { settings, storage } = storeWith('{"parserMode":"ai","openaiKey":"sk-old"}');
    await settings.loadKeys();
    expect(bridge.secrets.get("openaiKey")).toBe("sk-old");
    expect(settings.openaiKey).toBe("sk-old");
    expect(stored(storage)).toEqual({ ...SETTINGS_DEFAULTS, parserMode: "ai" });
  });

  it("keeps the older key in the record while the secret store is out of reach, even across save()", async () => {
    bridge = installFakeSecretBridge();
    bridge.unreachable = true;
    const text = '{"parserMode":"ai","openaiKey":"sk-old"}';
    const { settings, storage } = storeWith(text);
    await settings.loadKeys();
    expect(settings.openaiKey).toBe("sk-old");
    expect(storage.getItem(KEY)).toBe(text);

    settings.tokenBudget = 5000;
    settings.save();
    expect(stored(storage)).toMatchObject({ tokenBudget: 5000, openaiKey: "sk-old" });

    // Once the secret store answers again, the key moves and leaves the record.
    bridge.unreachable = false;
    await new SettingsStore(storage).loadKeys();
    expect(bridge.secrets.get("openaiKey")).toBe("sk-old");
    expect(stored(storage)).not.toHaveProperty("openaiKey");
  });

  it("keeps the key whose move failed while dropping the one that moved", async () => {
    bridge = installFakeSecretBridge();
    const { settings, storage } = storeWith('{"anthropicKey":"a-old","googleKey":"g-old"}');
    const invoke = (globalThis as any).__TAVRO__.invoke;
    (globalThis as any).__TAVRO__.invoke = async (cmd: string, args: { key: string }) => {
      if (cmd === "set_secret" && args.key === "googleKey")
        throw "Platform secure storage failure: locked";
      return invoke(cmd, args);
    };
    await settings.loadKeys();
    expect([settings.anthropicKey, settings.googleKey]).toEqual(["a-old", "g-old"]);
    expect(stored(storage)).not.toHaveProperty("anthropicKey");
    expect(stored(storage)).toHaveProperty("googleKey", "g-old");
  });

  it("prefers the secret store's key over a different older one, which leaves the record", async () => {
    bridge = installFakeSecretBridge({ anthropicKey: "a-new" });
    const { settings, storage } = storeWith('{"anthropicKey":"a-old"}');
    await settings.loadKeys();
    expect(settings.anthropicKey).toBe("a-new");
    expect(bridge.secrets.get("anthropicKey")).toBe("a-new");
    expect(stored(storage)).toEqual(SETTINGS_DEFAULTS);
  });

  it("ignores a key member that is not text", async () => {
    bridge = installFakeSecretBridge();
    const { settings, storage } = storeWith('{"openaiKey":42}');
    await settings.loadKeys();
    expect(settings.openaiKey).toBe("");
    expect(bridge.calls.some((c) => c.cmd === "set_secret")).toBe(false);
    expect(storage.getItem(KEY)).toBe('{"openaiKey":42}');
  });
});

describe("saveKeys", () => {
  it("writes the filled keys and removes the emptied ones, ignoring failures", async () => {
    bridge = installFakeSecretBridge({ openaiKey: "sk-old", googleKey: "g-old" });
    const { settings } = storeWith();
    settings.anthropicKey = "a-new";
    settings.openaiKey = "";
    settings.googleKey = "g-new";
    await settings.saveKeys();
    expect(Object.fromEntries(bridge.secrets)).toEqual({
      anthropicKey: "a-new",
      googleKey: "g-new",
    });

    bridge.unreachable = true;
    await expect(settings.saveKeys()).resolves.toBeUndefined();
  });

  it("drops an older key from the record once the secret store holds the user's key", async () => {
    bridge = installFakeSecretBridge();
    bridge.unreachable = true;
    const { settings, storage } = storeWith('{"openaiKey":"sk-old"}');
    await settings.loadKeys();
    settings.save();
    bridge.unreachable = false;
    settings.openaiKey = "sk-typed";
    await settings.saveKeys();
    expect(bridge.secrets.get("openaiKey")).toBe("sk-typed");
    expect(stored(storage)).not.toHaveProperty("openaiKey");
  });

  it("keeps an older key in the record when the secret store refused the new one", async () => {
    bridge = installFakeSecretBridge();
    bridge.unreachable = true;
    const { settings, storage } = storeWith('{"openaiKey":"sk-old","googleKey":"g-old"}');
    await settings.loadKeys();
    bridge.unreachable = false;
    const invoke = (globalThis as any).__TAVRO__.invoke;
    (globalThis as any).__TAVRO__.invoke = async (cmd: string, args: { key: string }) => {
      if (cmd === "set_secret" && args.key === "openaiKey")
        throw "Platform secure storage failure: locked";
      return invoke(cmd, args);
    };
    settings.openaiKey = "sk-typed";
    settings.googleKey = "g-typed";
    await settings.saveKeys();
    expect(bridge.secrets.get("googleKey")).toBe("g-typed");
    expect(stored(storage)).not.toHaveProperty("googleKey");
    expect(stored(storage)).toHaveProperty("openaiKey", "sk-old");

    // At the next start the older key is still there to be used.
    (globalThis as any).__TAVRO__.invoke = invoke;
    const next = new SettingsStore(storage);
    await next.loadKeys();
    expect(next.openaiKey).toBe("sk-old");
  });
});
