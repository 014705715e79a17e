import { describe, expect, it } from "vitest";
import { memoryStore } from "../services/storage/localStore";
import { UsageStore } from "./usage.svelte";

const KEY = "tavro_usage";

describe("usage counters", () => {
  it("counts chat and parser tokens for the run and the lifetime and writes the record", () => {
    const storage = memoryStore();
    const usage = new UsageStore(storage);
    usage.addChatUsage(1200, 300);
    usage.addParserUsage(500, 80);
    expect(usage.sessionTotal).toBe(2080);
    expect(usage.lifetimeTotal).toBe(2080);
    expect([usage.sessionChatInput, usage.sessionChatOutput]).toEqual([1200, 300]);
    expect([usage.lifetimeParserInput, usage.lifetimeParserOutput]).toEqual([500, 80]);
    expect(storage.getItem(KEY)).toBe(
      '{"chatInput":1200,"chatOutput":300,"parserInput":500,"parserOutput":80}',
    );
  });

  it("starts the run at zero over the stored lifetime counts", () => {
    const storage = memoryStore({
      [KEY]: '{"chatInput":10,"chatOutput":20,"parserInput":30,"parserOutput":40}',
    });
    const usage = new UsageStore(storage);
    expect([usage.sessionTotal, usage.lifetimeTotal]).toEqual([0, 100]);
    usage.addParserUsage(1, 2);
    expect([usage.sessionTotal, usage.lifetimeTotal]).toEqual([3, 103]);
    expect(JSON.parse(storage.getItem(KEY)!)).toEqual({
      chatInput: 10,
      chatOutput: 20,
      parserInput: 31,
      parserOutput: 42,
    });
  });

  it.each([
    ["not JSON", "{chatInput"],
    ["JSON null", "null"],
    ["members of the wrong kind", '{"chatInput":"12","chatOutput":null}'],
  ])("reads %s as zero counts", (_case, text) => {
    const usage = new UsageStore(memoryStore({ [KEY]: text }));
    expect(usage.lifetimeTotal).toBe(0);
    usage.addChatUsage(5, 6);
    expect(usage.lifetimeTotal).toBe(11);
  });

  it("resetLifetime clears the run's counts as well and writes zeros", () => {
    const storage = memoryStore({
      [KEY]: '{"chatInput":7,"chatOutput":7,"parserInput":7,"parserOutput":7}',
    });
    const usage = new UsageStore(storage);
    usage.addChatUsage(3, 4);
    usage.resetLifetime();
    expect([usage.sessionTotal, usage.lifetimeTotal]).toEqual([0, 0]);
    expect(storage.getItem(KEY)).toBe(
      '{"chatInput":0,"chatOutput":0,"parserInput":0,"parserOutput":0}',
    );
  });
});
