import { stripHtml } from "./htmlSplit";

/** Lines that open like a courtesy reply; a plain prefix test ("Okinawa" counts, as "ok"). */
export const FILLER_OPENERS =
  /^(ecco|here is|here's|certo|sure|of course|ok|okay|this is|questo è|di seguito|below you|certainly|absolutely)/i;

/** The title of a root: its first "#"/"##" heading, else its first h1, else its first telling line. */
export function deriveRootTitle(text: string, fallbackTitle: string): string {
  const heading = /^#{1,2}\s+(.+)/m.exec(text);
  if (heading && heading[1].trim() !== "") return heading[1].trim();

  const h1 = /<h1[^>]*>([\s\S]*?)<\/h1>/i.exec(text);
  if (h1 && stripHtml(h1[1]) !== "") return stripHtml(h1[1]);

  for (const raw of text.split("\n")) {
    const line = raw.replace(/[#*_`<>]/g, "").trim();
    if (line.length > 8 && !FILLER_OPENERS.test(line)) return line;
  }
  return fallbackTitle;
}
