// Texts the shell derives from the stores: cuts by UTF-16 code units, the parser
// mode label, a session's preview line and its date.
import { cutWithEllipsis, firstUnits } from "../../services/textCut";
import type { ExtractPayload, Session } from "../../services/types";

export { cutWithEllipsis, firstUnits };

export const SESSION_TITLE_LENGTH = 50;
export const CHAT_FALLBACK_TITLE_LENGTH = 60;
export const PREVIEW_LENGTH = 48;
export const EXTRACTED_PAGE_TITLE = "Extracted page";
export const NEW_SESSION_TITLE = "New session";
export const TOKEN_WARNING_TEXT = "Token budget at 80%+";

/** The header's mode label, or null when none is shown. */
export function modeLabel(parserMode: string, includeNoise: boolean): string | null {
  switch (parserMode) {
    case "syntactic":
      return "syntactic";
    case "semantic":
      return includeNoise ? "semantic · noise" : "semantic";
    case "ai":
      return "AI";
    default:
      return null;
  }
}

/** The history entry's preview line, or null when it has none. */
export function sessionPreview(session: Session): string | null {
  let text: string | null | undefined;
  if (session.subtitle != null) text = session.subtitle;
  else if (session.origin === "internal") text = session.query;
  if (text == null || text === "") return null;
  return cutWithEllipsis(text, PREVIEW_LENGTH);
}

// Made on first use: building a formatter loads locale data, which the first
// frame does not need.
let dateFormat: Intl.DateTimeFormat | null = null;

/** "05 Mar, 14:07" in local time. */
export function sessionDate(ms: number): string {
  dateFormat ??= new Intl.DateTimeFormat("en-GB", {
    day: "2-digit",
    month: "short",
    hour: "2-digit",
    minute: "2-digit",
    hourCycle: "h23",
  });
  return dateFormat.format(new Date(ms));
}

/** The title a page's session gets. */
export function extractSessionTitle(page: ExtractPayload): string {
  return page.source_title != null
    ? firstUnits(page.source_title, SESSION_TITLE_LENGTH)
    : EXTRACTED_PAGE_TITLE;
}

/** The title the parser falls back to for a page. */
export function extractFallbackTitle(page: ExtractPayload): string {
  return page.source_title ?? EXTRACTED_PAGE_TITLE;
}
