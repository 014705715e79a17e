import { describe, expect, it } from "vitest";
import { hashOf, PersistentMap } from "./persistentMap";

// A small deterministic generator, so a failure can be replayed.
function random(seed: number) {
  return () => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return seed / 2 ** 32;
  };
}

function diffOf<V>(a: PersistentMap<V>, b: PersistentMap<V>) {
  const out: [string, V | undefined, V | undefined][] = [];
  a.diff(b, (key, before, after) => out.push([key, before, after]));
  return out.sort(([x], [y]) => x.localeCompare(y));
}

describe("PersistentMap", () => {
  it("behaves as a Map through a long run of sets and deletes, and old versions never change", () => {
    const next = random(7);
    let map = PersistentMap.empty<number>();
    const model = new Map<string, number>();
    const versions: [PersistentMap<number>, Map<string, number>][] = [];
    for (let step = 0; step < 5000; step++) {
      const key = `k${Math.floor(next() * 700)}`;
      if (next() < 0.3) {
        map = map.delete(key);
        model.delete(key);
      } else {
        map = map.set(key, step);
        model.set(key, step);
      }
      if (step % 500 === 0) versions.push([map, new Map(model)]);
    }
    expect(map.size).toBe(model.size);
    expect(new Map(map.entries())).toEqual(model);
    for (const [version, copy] of versions) {
      expect(version.size).toBe(copy.size);
      expect(new Map(version.entries())).toEqual(copy);
    }
  });

  it("sets a batch as the same entries set one by one would, on empty and full maps alike", () => {
    const next = random(11);
    let map = PersistentMap.empty<number>();
    let single = PersistentMap.empty<number>();
    const model = new Map<string, number>();
    const versions: [PersistentMap<number>, Map<string, number>][] = [];
    for (let round = 0; round < 40; round++) {
      // Batches from 1 to ~2000 entries, overlapping what is held and themselves.
      const size = Math.floor(next() ** 3 * 2000) + 1;
      const batch: [string, number][] = [];
      for (let i = 0; i < size; i++)
        batch.push([`k${Math.floor(next() * 3000)}`, round * 10000 + i]);
      map = map.setMany(batch);
      for (const [key, value] of batch) {
        single = single.set(key, value);
        model.set(key, value);
      }
      if (next() < 0.3) {
        const key = `k${Math.floor(next() * 3000)}`;
        map = map.delete(key);
        single = single.delete(key);
        model.delete(key);
      }
      versions.push([map, new Map(model)]);
    }
    expect(map.size).toBe(model.size);
    expect(new Map(map.entries())).toEqual(model);
    expect(diffOf(single, map)).toEqual([]);
    for (const [version, copy] of versions) {
      expect(version.size).toBe(copy.size);
      const seen = new Map<string, number>();
      version.forEach((value, key) => seen.set(key, value));
      expect(seen).toEqual(copy);
    }
    // A batch of what is held already changes nothing.
    expect(map.setMany([...map.entries()].slice(0, 500))).toBe(map);
    expect(map.setMany([])).toBe(map);
  });

  describe("with a batch taken in as a plain map laid over it", () => {
    const numbered = (prefix: string, from: number, to: number, value = (i: number) => i) =>
      new Map(
        Array.from({ length: to - from }, (_, k) => [`${prefix}${from + k}`, value(from + k)]),
      );
    // The model's diff, the way the map reports one.
    const modelDiff = (a: Map<string, number>, b: Map<string, number>) => {
      const out: [string, number | undefined, number | undefined][] = [];
      for (const key of new Set([...a.keys(), ...b.keys()]))
        if (a.get(key) !== b.get(key)) out.push([key, a.get(key), b.get(key)]);
      return out.sort(([x], [y]) => x.localeCompare(y));
    };

    it.each([
      ["an empty map", 0],
      ["a small map", 40],
      ["a larger map than the layer", 3000],
    ])("reads, changes and settles over %s as the entries set one by one", (_, held) => {
      const baseModel = numbered("k", 0, held);
      const base = PersistentMap.from(baseModel);
      // Half of it over held keys (new values), half new keys.
      const layer = numbered("k", Math.max(0, held - 300), held + 300, (i) => -i - 1);
      const model = new Map([...baseModel, ...layer]);
      const layered = base.withLayer(layer);
      const changes: [
        string,
        (m: PersistentMap<number>) => PersistentMap<number>,
        (m: Map<string, number>) => void,
      ][] = [
        ["set", (m) => m.set("k1", 99), (m) => m.set("k1", 99)],
        ["delete", (m) => m.delete(`k${held}`), (m) => m.delete(`k${held}`)],
        [
          "setMany",
          (m) =>
            m.setMany([
              ["z", 1],
              [`k${held + 1}`, 2],
            ]),
          (m) => m.set("z", 1).set(`k${held + 1}`, 2),
        ],
        [
          "without",
          (m) => m.without(new Set([`k${held + 2}`, "k0"])),
          (m) => [`k${held + 2}`, "k0"].forEach((k) => m.delete(k)),
        ],
        [
          "prune",
          (m) => m.prune((k) => k.endsWith("7")),
          (m) => [...m.keys()].filter((k) => k.endsWith("7")).forEach((k) => m.delete(k)),
        ],
      ];
      for (const [, change, onModel] of changes) {
        const fresh = base.withLayer(layer);
        const next = change(fresh);
        const expected = new Map(model);
        onModel(expected);
        expect(next.size).toBe(expected.size);
        expect(new Map(next.entries())).toEqual(expected);
        expect(new Map(fresh.entries())).toEqual(model);
      }
      expect(layered.size).toBe(model.size);
      for (const [key, value] of model) expect(layered.get(key)).toBe(value);
      expect(layered.has("absent")).toBe(false);
      const walked: string[] = [];
      layered.forEach((_, key) => walked.push(key));
      expect(walked.length).toBe(model.size);
      expect(new Map(layered.entries())).toEqual(model);
      layered.settle();
      expect(layered.size).toBe(model.size);
      expect(new Map(layered.entries())).toEqual(model);
      expect(diffOf(PersistentMap.from(model), layered)).toEqual([]);
    });

    it("compares versions over one trie by their layers, and settled ones by their tries", () => {
      const baseModel = numbered("k", 0, 2000);
      const base = PersistentMap.from(baseModel);
      const first = numbered("k", 1900, 2400, (i) => -i - 1);
      const second = numbered("k", 2300, 2700, (i) => i * 2);
      const a = base.withLayer(first);
      const b = base.withLayer(second);
      const modelA = new Map([...baseModel, ...first]);
      const modelB = new Map([...baseModel, ...second]);
      const pairs: [
        PersistentMap<number>,
        Map<string, number>,
        PersistentMap<number>,
        Map<string, number>,
      ][] = [
        [base, baseModel, a, modelA],
        [a, modelA, b, modelB],
        [b, modelB, a, modelA],
      ];
      for (const [x, mx, y, my] of pairs) expect(diffOf(x, y)).toEqual(modelDiff(mx, my));
      // A change lays a's layer into its trie; the next version shares that trie.
      pairs.push([a, modelA, a.set("k5", -1), new Map(modelA).set("k5", -1)]);
      b.settle();
      for (const [x, mx, y, my] of pairs) expect(diffOf(x, y)).toEqual(modelDiff(mx, my));
      expect(diffOf(a, a)).toEqual([]);
    });

    it("takes a small batch into the trie at once", () => {
      const small = numbered("s", 0, 10);
      const map = PersistentMap.from(numbered("k", 0, 10)).withLayer(small);
      expect(map.size).toBe(20);
      expect(new Map(map.entries())).toEqual(new Map([...numbered("k", 0, 10), ...small]));
    });
  });

  it("keeps keys whose hashes are equal apart, in a batch as one by one", () => {
    // Two keys of one 32-bit hash turn up within some 10^5 tries.
    const seen = new Map<number, string>();
    let pair: [string, string] | null = null;
    for (let i = 0; pair === null; i++) {
      const key = `c${i}`;
      const other = seen.get(hashOf(key));
      if (other !== undefined) pair = [other, key];
      else seen.set(hashOf(key), key);
    }
    const [p, q] = pair;
    const batch: [string, number][] = [
      [p, 1],
      ["x", 2],
      [q, 3],
      [p, 4],
      ["y", 5],
    ];
    const model = new Map(batch);
    let single = PersistentMap.empty<number>();
    for (const [key, value] of batch) single = single.set(key, value);
    for (const map of [PersistentMap.from(batch), PersistentMap.from([[q, 0]]).setMany(batch)]) {
      expect(map.size).toBe(4);
      expect(new Map(map.entries())).toEqual(model);
      expect(diffOf(single, map)).toEqual([]);
    }
    expect(PersistentMap.from(batch).delete(p).get(q)).toBe(3);
  });

  it("answers the same map for a set that changes nothing and for a missing key's delete", () => {
    const value = { x: 1 };
    const map = PersistentMap.from([["a", value]]);
    expect(map.set("a", value)).toBe(map);
    expect(map.delete("b")).toBe(map);
    expect(map.set("a", { x: 1 })).not.toBe(map);
  });

  it("reports exactly the keys that differ, whichever way the versions grew apart", () => {
    const base = PersistentMap.from(Array.from({ length: 3000 }, (_, i) => [`id${i}`, i] as const));
    const changed = base.set("id5", -5).delete("id17").set("new", 1).set("id5", -6);
    expect(diffOf(base, changed)).toEqual([
      ["id17", 17, undefined],
      ["id5", 5, -6],
      ["new", undefined, 1],
    ]);
    expect(diffOf(changed, base)).toEqual([
      ["id17", undefined, 17],
      ["id5", -6, 5],
      ["new", 1, undefined],
    ]);
    expect(diffOf(base, base)).toEqual([]);
    // Built apart from the same entries: equal content, no shared branch.
    const rebuilt = PersistentMap.from([...base.entries()].reverse());
    expect(diffOf(base, rebuilt)).toEqual([]);
    expect(diffOf(PersistentMap.empty(), PersistentMap.from([["a", 1]]))).toEqual([
      ["a", undefined, 1],
    ]);
  });

  it("prunes the keys asked for, sharing one memo between versions", () => {
    const base = PersistentMap.from(Array.from({ length: 2000 }, (_, i) => [`id${i}`, i] as const));
    const later = base.set("id1", 100).set("keep", 7);
    const memo = new Map();
    const drop = (key: string) => key.endsWith("0");
    const a = base.prune(drop, memo);
    const b = later.prune(drop, memo);
    expect(a.size).toBe(1800);
    expect(b.size).toBe(1801);
    expect([...a.entries()].every(([key]) => !key.endsWith("0"))).toBe(true);
    expect(diffOf(a, b)).toEqual([
      ["id1", 1, 100],
      ["keep", undefined, 7],
    ]);
    expect(base.prune(() => false)).toBe(base);
    expect(base.prune(() => true).size).toBe(0);
  });

  it.each([
    ["a few keys, deleted one by one", ["id3", "id999", "absent"]],
    ["many keys, pruned in one walk", Array.from({ length: 700 }, (_, i) => `id${i * 2}`)],
  ])("leaves out %s, the same for versions sharing a memo", (_, keys) => {
    const base = PersistentMap.from(Array.from({ length: 2000 }, (_, i) => [`id${i}`, i] as const));
    const gone = new Set(keys);
    const expected = new Map([...base.entries()].filter(([key]) => !gone.has(key)));
    const memo = new Map();
    for (const version of [base, base, base.set("new", 1)]) {
      const left = version.without(gone, memo);
      const model = new Map(expected);
      if (version.has("new")) model.set("new", 1);
      expect(left.size).toBe(model.size);
      expect(new Map(left.entries())).toEqual(model);
    }
    expect(base.without(new Set())).toBe(base);
  });
});
