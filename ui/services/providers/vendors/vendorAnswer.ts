import type { TokenUsage } from "../../types";

/** What every vendor client hands back: the text, the reported usage, and whether the vendor cut it off at the token limit. */
export interface VendorAnswer {
  text: string;
  usage: TokenUsage;
  truncated: boolean;
}

export function tokenCount(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}
