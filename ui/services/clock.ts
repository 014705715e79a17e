// Atoms load in timestamp order, so atoms made within one millisecond would come
// back in any order after a restart. Every atom made during the run takes its time
// from here: the current time, but always later than the last one handed out.
let last = 0;

export function nextTimestamp(): number {
  last = Math.max(Date.now(), last + 1);
  return last;
}

/** Gives the atoms of a new batch strictly increasing times, in list order. */
export function stampInOrder<T extends { timestamp: number }>(atoms: readonly T[]): void {
  for (const atom of atoms) atom.timestamp = nextTimestamp();
}
