import type { ContentType } from "../types";

/** What a text is, by the first rule that holds: HTML tags, speaker lines, Markdown headings, else plain text. */
export function detectContentType(text: string): ContentType {
  if (/<h[1-6][\s>]|<p[\s>]|<article[\s>]/i.test(text)) return "html";
  if (/^(User|Human|Assistant|AI)\s*:/im.test(text)) return "chat";
  if (/^#{1,3}\s+\S/m.test(text)) return "markdown";
  return "text";
}
