// An immutable map from text keys to values that shares structure between
// versions: a hash trie of 32-way branches. A change copies only the path to its
// key (a handful of small nodes), so keeping fifty versions of a map of 20,000
// entries costs fifty paths, not fifty maps, and two versions are compared by
// walking only the branches that are not shared.

const BITS = 5;
const WIDTH = 1 << BITS;
const MASK = WIDTH - 1;
const MAX_SHIFT = 30;

interface Leaf<V> {
  readonly kind: "leaf";
  readonly hash: number;
  readonly key: string;
  readonly value: V;
}

/** Keys whose hashes are equal in every bit. */
interface Collision<V> {
  readonly kind: "collision";
  readonly hash: number;
  readonly leaves: readonly Leaf<V>[];
}

interface Branch<V> {
  readonly kind: "branch";
  readonly bitmap: number;
  readonly children: readonly Node<V>[];
}

type Node<V> = Leaf<V> | Collision<V> | Branch<V>;

export function hashOf(key: string): number {
  let h = 0x811c9dc5;
  for (let i = 0; i < key.length; i++) {
    h ^= key.charCodeAt(i);
    h = Math.imul(h, 0x01000193);
  }
  return h >>> 0;
}

const slotOf = (hash: number, shift: number) => (hash >>> shift) & MASK;
const bitOf = (hash: number, shift: number) => 1 << slotOf(hash, shift);
const indexOf = (bitmap: number, bit: number) => popcount(bitmap & (bit - 1));

function popcount(n: number): number {
  n = n - ((n >>> 1) & 0x55555555);
  n = (n & 0x33333333) + ((n >>> 2) & 0x33333333);
  return (((n + (n >>> 4)) & 0x0f0f0f0f) * 0x01010101) >>> 24;
}

function leafHash<V>(node: Leaf<V> | Collision<V>): number {
  return node.hash;
}

function pair<V>(a: Leaf<V> | Collision<V>, b: Leaf<V>, shift: number): Node<V> {
  const ha = leafHash(a);
  if (shift > MAX_SHIFT) {
    const leaves = a.kind === "leaf" ? [a, b] : [...a.leaves, b];
    return { kind: "collision", hash: ha, leaves };
  }
  const sa = slotOf(ha, shift);
  const sb = slotOf(b.hash, shift);
  if (sa === sb) return { kind: "branch", bitmap: 1 << sa, children: [pair(a, b, shift + BITS)] };
  const children = sa < sb ? [a, b] : [b, a];
  return { kind: "branch", bitmap: (1 << sa) | (1 << sb), children };
}

function getIn<V>(node: Node<V> | null, hash: number, key: string, shift: number): V | undefined {
  while (node) {
    if (node.kind === "leaf") return node.key === key ? node.value : undefined;
    if (node.kind === "collision") return node.leaves.find((l) => l.key === key)?.value;
    const bit = bitOf(hash, shift);
    if ((node.bitmap & bit) === 0) return undefined;
    node = node.children[indexOf(node.bitmap, bit)];
    shift += BITS;
  }
  return undefined;
}

interface Change {
  added: boolean;
}

function setIn<V>(node: Node<V> | null, leaf: Leaf<V>, shift: number, change: Change): Node<V> {
  if (!node) {
    change.added = true;
    return leaf;
  }
  if (node.kind === "leaf") {
    if (node.key === leaf.key) return node.value === leaf.value ? node : leaf;
    change.added = true;
    return pair(node, leaf, shift);
  }
  if (node.kind === "collision") {
    if (node.hash !== leaf.hash) {
      change.added = true;
      return pair(node, leaf, shift);
    }
    const at = node.leaves.findIndex((l) => l.key === leaf.key);
    if (at >= 0 && node.leaves[at].value === leaf.value) return node;
    const leaves = [...node.leaves];
    if (at >= 0) leaves[at] = leaf;
    else {
      leaves.push(leaf);
      change.added = true;
    }
    return { kind: "collision", hash: node.hash, leaves };
  }
  const bit = bitOf(leaf.hash, shift);
  const index = indexOf(node.bitmap, bit);
  if ((node.bitmap & bit) === 0) {
    change.added = true;
    const children = [...node.children];
    children.splice(index, 0, leaf);
    return { kind: "branch", bitmap: node.bitmap | bit, children };
  }
  const child = node.children[index];
  const next = setIn(child, leaf, shift + BITS, change);
  if (next === child) return node;
  const children = [...node.children];
  children[index] = next;
  return { kind: "branch", bitmap: node.bitmap, children };
}

// A branch left with one leaf (or collision) gives way to it, so that the shape
// of the trie depends only on its keys.
function branchOf<V>(bitmap: number, children: Node<V>[]): Node<V> | null {
  if (children.length === 0) return null;
  if (children.length === 1 && children[0].kind !== "branch") return children[0];
  return { kind: "branch", bitmap, children };
}

function deleteIn<V>(
  node: Node<V> | null,
  hash: number,
  key: string,
  shift: number,
): Node<V> | null {
  if (!node) return null;
  if (node.kind === "leaf") return node.key === key ? null : node;
  if (node.kind === "collision") {
    const leaves = node.leaves.filter((l) => l.key !== key);
    if (leaves.length === node.leaves.length) return node;
    return leaves.length === 1 ? leaves[0] : { kind: "collision", hash: node.hash, leaves };
  }
  const bit = bitOf(hash, shift);
  if ((node.bitmap & bit) === 0) return node;
  const index = indexOf(node.bitmap, bit);
  const child = node.children[index];
  const next = deleteIn(child, hash, key, shift + BITS);
  if (next === child) return node;
  const children = [...node.children];
  if (next) children[index] = next;
  else children.splice(index, 1);
  return branchOf(next ? node.bitmap : node.bitmap & ~bit, children);
}

// With a stack, not nested generators: a walk over 20,000 entries then costs
// about what a plain Map's does.
function eachLeaf<V>(node: Node<V> | null, visit: (leaf: Leaf<V>) => void): void {
  if (!node) return;
  const stack: Node<V>[] = [node];
  while (stack.length > 0) {
    const next = stack.pop()!;
    if (next.kind === "leaf") visit(next);
    else if (next.kind === "collision") next.leaves.forEach(visit);
    else for (let i = next.children.length - 1; i >= 0; i--) stack.push(next.children[i]);
  }
}

function leavesOf<V>(node: Node<V> | null): Leaf<V>[] {
  const leaves: Leaf<V>[] = [];
  eachLeaf(node, (leaf) => leaves.push(leaf));
  return leaves;
}

/**
 * Sets a leaf into a trie that nobody else holds yet, changing its nodes in
 * place instead of copying the path: a batch is built this way before it is
 * laid over a shared map. Answers the root; `change` says whether the key is new.
 */
function setOwned<V>(node: Node<V> | null, leaf: Leaf<V>, shift: number, change: Change): Node<V> {
  if (!node) {
    change.added = true;
    return leaf;
  }
  if (node.kind === "leaf") {
    if (node.key === leaf.key) return leaf;
    change.added = true;
    return pair(node, leaf, shift);
  }
  if (node.kind === "collision") {
    if (node.hash !== leaf.hash) {
      change.added = true;
      return pair(node, leaf, shift);
    }
    const leaves = node.leaves as Leaf<V>[];
    const at = leaves.findIndex((l) => l.key === leaf.key);
    if (at >= 0) leaves[at] = leaf;
    else {
      leaves.push(leaf);
      change.added = true;
    }
    return node;
  }
  const branch = node as unknown as { bitmap: number; children: Node<V>[] };
  const bit = bitOf(leaf.hash, shift);
  const index = indexOf(branch.bitmap, bit);
  if ((branch.bitmap & bit) === 0) {
    change.added = true;
    branch.children.splice(index, 0, leaf);
    branch.bitmap |= bit;
  } else {
    branch.children[index] = setOwned(branch.children[index], leaf, shift + BITS, change);
  }
  return node;
}

/**
 * `a` with every entry of `b` set on it (b's values win). Branches only one side
 * has are shared as they are; `common` counts the keys both hold.
 */
function union<V>(
  a: Node<V> | null,
  b: Node<V> | null,
  shift: number,
  common: { count: number },
): Node<V> | null {
  if (!a) return b;
  if (!b) return a;
  if (b.kind !== "branch") {
    let node: Node<V> = a;
    for (const leaf of b.kind === "leaf" ? [b] : b.leaves) {
      const change = { added: false };
      node = setIn(node, leaf, shift, change);
      if (!change.added) common.count++;
    }
    return node;
  }
  if (a.kind !== "branch") {
    // a's keys go in where the branch b lacks them.
    let node: Node<V> = b;
    for (const leaf of a.kind === "leaf" ? [a] : a.leaves) {
      if (getIn(b, leaf.hash, leaf.key, shift) !== undefined) common.count++;
      else node = setIn(node, leaf, shift, { added: false });
    }
    return node;
  }
  let ia = 0;
  let ib = 0;
  let same = a.bitmap === (a.bitmap | b.bitmap);
  const children: Node<V>[] = [];
  for (let bits = a.bitmap | b.bitmap; bits !== 0; bits &= bits - 1) {
    const bit = bits & -bits;
    const ca = a.bitmap & bit ? a.children[ia++] : null;
    const cb = b.bitmap & bit ? b.children[ib++] : null;
    const child = union(ca, cb, shift + BITS, common)!;
    if (child !== ca) same = false;
    children.push(child);
  }
  return same ? a : { kind: "branch", bitmap: a.bitmap | b.bitmap, children };
}

export type DiffVisitor<V> = (key: string, before: V | undefined, after: V | undefined) => void;

function diffIn<V>(a: Node<V> | null, b: Node<V> | null, visit: DiffVisitor<V>): void {
  if (a === b) return;
  if (a && b && a.kind === "branch" && b.kind === "branch") {
    let ia = 0;
    let ib = 0;
    for (let bits = a.bitmap | b.bitmap; bits !== 0; bits &= bits - 1) {
      const bit = bits & -bits;
      const ca = a.bitmap & bit ? a.children[ia++] : null;
      const cb = b.bitmap & bit ? b.children[ib++] : null;
      diffIn(ca, cb, visit);
    }
    return;
  }
  // Different kinds of node meet only around a few keys: compare them as lists.
  const before = new Map<string, V>();
  for (const leaf of leavesOf(a)) before.set(leaf.key, leaf.value);
  for (const leaf of leavesOf(b)) {
    const old = before.get(leaf.key);
    const had = before.delete(leaf.key);
    if (!had) visit(leaf.key, undefined, leaf.value);
    else if (old !== leaf.value) visit(leaf.key, old, leaf.value);
  }
  for (const [key, value] of before) visit(key, value, undefined);
}

/** A pruned node and how many keys it lost. */
type Pruned<V> = readonly [Node<V> | null, number];
export type PruneMemo<V> = Map<Node<V>, Pruned<V>>;

function pruneIn<V>(node: Node<V>, drop: (key: string) => boolean, memo: PruneMemo<V>): Pruned<V> {
  const known = memo.get(node);
  if (known) return known;
  let result: Pruned<V>;
  if (node.kind === "leaf") result = drop(node.key) ? [null, 1] : [node, 0];
  else if (node.kind === "collision") {
    const leaves = node.leaves.filter((l) => !drop(l.key));
    const lost = node.leaves.length - leaves.length;
    if (lost === 0) result = [node, 0];
    else if (leaves.length <= 1) result = [leaves[0] ?? null, lost];
    else result = [{ kind: "collision", hash: node.hash, leaves }, lost];
  } else {
    let lost = 0;
    let bitmap = 0;
    const children: Node<V>[] = [];
    let bits = node.bitmap;
    for (const child of node.children) {
      const bit = bits & -bits;
      bits &= bits - 1;
      const [next, gone] = pruneIn(child, drop, memo);
      lost += gone;
      if (next) {
        bitmap |= bit;
        children.push(next);
      }
    }
    result = lost === 0 ? [node, 0] : [branchOf(bitmap, children), lost];
  }
  memo.set(node, result);
  return result;
}

/** Below this many entries a batch goes into the trie at once; a layer is worth it only for more. */
const LAYER_MIN = 256;

/**
 * A map of text keys that shares structure between versions. A large batch can
 * be taken in as a plain map laid over the trie (`withLayer`), which costs
 * nothing to take and a plain map's look-up to read; it is laid into the trie
 * the first time the trie itself is needed (a change, a prune, a comparison
 * with a version that does not share the trie below it) or when `settle` is
 * called, once per version. Reads never change what a version holds.
 */
export class PersistentMap<V> {
  static readonly #empty = new PersistentMap<never>(null, 0, null);

  #root: Node<V> | null;
  #layer: ReadonlyMap<string, V> | null;
  readonly size: number;

  private constructor(root: Node<V> | null, size: number, layer: ReadonlyMap<string, V> | null) {
    this.#root = root;
    this.size = size;
    this.#layer = layer;
  }

  static empty<V>(): PersistentMap<V> {
    return PersistentMap.#empty as PersistentMap<V>;
  }

  static from<V>(entries: Iterable<readonly [string, V]>): PersistentMap<V> {
    return PersistentMap.empty<V>().setMany(entries);
  }

  /** The trie with the layer laid in; this version keeps it from then on. */
  #trie(): Node<V> | null {
    const layer = this.#layer;
    if (layer === null) return this.#root;
    let batch: Node<V> | null = null;
    for (const [key, value] of layer)
      batch = setOwned(batch, { kind: "leaf", hash: hashOf(key), key, value }, 0, { added: false });
    this.#root = union(this.#root, batch, 0, { count: 0 });
    this.#layer = null;
    return this.#root;
  }

  /** Lays a pending layer into the trie now, so that the next change need not. */
  settle(): void {
    this.#trie();
  }

  get(key: string): V | undefined {
    const layered = this.#layer?.get(key);
    if (layered !== undefined) return layered;
    return getIn(this.#root, hashOf(key), key, 0);
  }

  has(key: string): boolean {
    return this.get(key) !== undefined;
  }

  /** This same map when the key already holds this very value. */
  set(key: string, value: V): PersistentMap<V> {
    const trie = this.#trie();
    const change = { added: false };
    const root = setIn(trie, { kind: "leaf", hash: hashOf(key), key, value }, 0, change);
    if (root === trie) return this;
    return new PersistentMap(root, this.size + (change.added ? 1 : 0), null);
  }

  /**
   * Every entry set, later ones winning, in one pass: the new entries are built
   * into a trie of their own and laid over this one, instead of copying a path
   * per entry.
   */
  setMany(entries: Iterable<readonly [string, V]>): PersistentMap<V> {
    let batch: Node<V> | null = null;
    let count = 0;
    for (const [key, value] of entries) {
      const change = { added: false };
      batch = setOwned(batch, { kind: "leaf", hash: hashOf(key), key, value }, 0, change);
      if (change.added) count++;
    }
    if (!batch) return this;
    const trie = this.#trie();
    const common = { count: 0 };
    const root = union(trie, batch, 0, common);
    if (root === trie) return this;
    return new PersistentMap(root, this.size + count - common.count, null);
  }

  /**
   * Every entry of `entries` set, taking the map itself as a layer over this
   * one: the caller hands it over and never changes it again. A small map is
   * set into the trie at once.
   */
  withLayer(entries: ReadonlyMap<string, V>): PersistentMap<V> {
    if (entries.size < LAYER_MIN) return this.setMany(entries);
    const trie = this.#trie();
    // Keys already held, counted over the smaller side.
    let held = 0;
    if (this.size < entries.size) eachLeaf(trie, (leaf) => void (entries.has(leaf.key) && held++));
    else
      for (const key of entries.keys()) if (getIn(trie, hashOf(key), key, 0) !== undefined) held++;
    return new PersistentMap(trie, this.size + entries.size - held, entries);
  }

  delete(key: string): PersistentMap<V> {
    const trie = this.#trie();
    const root = deleteIn(trie, hashOf(key), key, 0);
    return root === trie ? this : new PersistentMap(root, this.size - 1, null);
  }

  forEach(visit: (value: V, key: string) => void): void {
    const layer = this.#layer;
    if (layer === null) {
      eachLeaf(this.#root, (leaf) => visit(leaf.value, leaf.key));
      return;
    }
    eachLeaf(this.#root, (leaf) => {
      if (!layer.has(leaf.key)) visit(leaf.value, leaf.key);
    });
    layer.forEach(visit);
  }

  entries(): IterableIterator<[string, V]> {
    const list: [string, V][] = [];
    this.forEach((value, key) => list.push([key, value]));
    return list[Symbol.iterator]();
  }

  [Symbol.iterator](): IterableIterator<[string, V]> {
    return this.entries();
  }

  /**
   * Calls `visit` for every key whose value differs (by identity) between this
   * map and `other`: before is this map's value, after the other's. Branches the
   * two share are skipped whole; versions over one trie compare their layers only.
   */
  diff(other: PersistentMap<V>, visit: DiffVisitor<V>): void {
    if (this === other) return;
    if (this.#root === other.#root && (this.#layer !== null || other.#layer !== null)) {
      const compare = (key: string) => {
        const before = this.get(key);
        const after = other.get(key);
        if (before !== after) visit(key, before, after);
      };
      this.#layer?.forEach((_, key) => compare(key));
      other.#layer?.forEach((_, key) => {
        if (!this.#layer?.has(key)) compare(key);
      });
      return;
    }
    diffIn(this.#trie(), other.#trie(), visit);
  }

  /**
   * This map without the given keys. A few keys of a large map are deleted one
   * by one, so the cost follows them, not the map; many are pruned in one walk.
   * Maps that share branches can pass one memo.
   */
  without(keys: ReadonlySet<string>, memo: PruneMemo<V> = new Map()): PersistentMap<V> {
    const trie = this.#trie();
    if (!trie || keys.size === 0) return this;
    if (keys.size > this.size / 16) return this.prune((key) => keys.has(key), memo);
    const known = memo.get(trie);
    if (known) return new PersistentMap(known[0], this.size - known[1], null);
    let map: PersistentMap<V> = this;
    for (const key of keys) map = map.delete(key);
    memo.set(trie, [map.#root, this.size - map.size]);
    return map;
  }

  /**
   * This map without the keys `drop` accepts. Maps that share branches can pass
   * one memo, so each shared branch is looked at once.
   */
  prune(drop: (key: string) => boolean, memo: PruneMemo<V> = new Map()): PersistentMap<V> {
    const trie = this.#trie();
    if (!trie) return this;
    const [root, lost] = pruneIn(trie, drop, memo);
    return lost === 0 ? this : new PersistentMap(root, this.size - lost, null);
  }
}
