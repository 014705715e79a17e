// Which cards the lines need a real height of, though they are not drawn: the
// parents of the parent-child lines in the drawn window and the ends of its
// Skia lines. A card never drawn would otherwise count as 50 px high, and its
// lines would start a little off its bottom edge (or its middle).

/** How many cards one idle turn lays out off screen. */
export const MEASURE_BATCH = 40;

export function cardsToMeasure(
  lineEnds: Iterable<string>,
  drawn: ReadonlySet<string>,
  known: (id: string) => boolean,
  limit = MEASURE_BATCH,
): string[] {
  const out: string[] = [];
  const seen = new Set<string>();
  for (const id of lineEnds) {
    if (out.length >= limit) break;
    if (seen.has(id) || drawn.has(id) || known(id)) continue;
    seen.add(id);
    out.push(id);
  }
  return out;
}
