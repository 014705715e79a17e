/** A model's answer made ready for the JSON reader: think blocks and a code fence around the whole removed. */
export function cleanModelJson(answer: string): string {
  return answer
    .replace(/<think>[\s\S]*?<\/think>/gi, "")
    .replace(/^```(?:json)?\s*/i, "")
    .replace(/\s*```$/, "")
    .trim();
}
