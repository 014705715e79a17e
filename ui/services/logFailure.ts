// The handler for a write or request that nobody awaits: its failure goes to the
// console under a tag naming the layer and the step ("[tavro:db] saveAtoms").
export function logFailure(tag: string): (error: unknown) => void {
  return (error) => console.error(tag, error);
}
