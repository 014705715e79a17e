// Media and links of a piece of HTML and of an atom's body, and the opening of
// an address outside the application.
import { opener } from "../bridge/plugins";

export type MediaType = "image" | "video" | "audio" | "doc" | "link";

export interface MediaItem {
  type: MediaType;
  url: string;
  /** Images from an `img` element: its `alt` attribute, possibly empty. */
  alt?: string;
  /** Documents and links: the anchor's trimmed text, when not empty. */
  text?: string;
}

export const MEDIA_GLYPHS: Record<MediaType, string> = {
  image: "□",
  video: "▶",
  audio: "♪",
  doc: "❏",
  link: "↗",
};

const DOCUMENT_EXTENSION = /\.(pdf|doc|docx|xls|xlsx|ppt|pptx|odt|ods|odp)(?:[?#]|$)/i;
const BACKGROUND_IMAGE = /background-image\s*:\s*url\(\s*["']?([^"')\s]+)["']?\s*\)/i;

/** The tooltip of a media item: its text, else its alt text when not empty, else its address. */
export function mediaTooltip(item: MediaItem): string {
  return item.text || item.alt || item.url;
}

function droppable(address: string): boolean {
  const trimmed = address.trim();
  return (
    trimmed === "" || /^javascript:/i.test(trimmed) || trimmed.startsWith("#") || trimmed === "/"
  );
}

function resolve(address: string, base: string | null): string {
  if (base === null) return address;
  try {
    return new URL(address, base).href;
  } catch {
    return address;
  }
}

function srcsetCandidates(value: string): string[] {
  return value
    .split(",")
    .map((part) => part.trim().split(/\s+/)[0] ?? "")
    .filter((word) => !droppable(word));
}

/** The media items of the HTML, in the order found, each address once per type. */
export function extractMedia(html: string, base: string | null = null): MediaItem[] {
  // DOMParser documents are inert: no script runs and nothing they name is fetched.
  const doc = new DOMParser().parseFromString(html, "text/html");
  const items: MediaItem[] = [];
  const seen = new Set<string>();

  const add = (type: MediaType, address: string, extra: Omit<MediaItem, "type" | "url"> = {}) => {
    const url = resolve(address, base);
    if (droppable(url)) return;
    const key = `${type}:${url}`;
    if (seen.has(key)) return;
    seen.add(key);
    items.push({ type, url, ...extra });
  };

  const ogImage = [...doc.querySelectorAll("meta")].find(
    (meta) => meta.getAttribute("property") === "og:image",
  );
  if (ogImage) add("image", ogImage.getAttribute("content") ?? "");

  for (const img of doc.querySelectorAll("img")) {
    const alt = img.getAttribute("alt");
    const extra = alt === null ? {} : { alt };
    const src = img.getAttribute("src");
    if (src) add("image", src, extra);
    for (const candidate of srcsetCandidates(img.getAttribute("srcset") ?? ""))
      add("image", candidate, extra);
  }

  for (const source of doc.querySelectorAll("picture > source"))
    for (const candidate of srcsetCandidates(source.getAttribute("srcset") ?? ""))
      add("image", candidate);

  for (const element of doc.querySelectorAll("[style]")) {
    const match = BACKGROUND_IMAGE.exec(element.getAttribute("style") ?? "");
    if (match) add("image", match[1]);
  }

  for (const [tag, type] of [
    ["video", "video"],
    ["audio", "audio"],
  ] as const) {
    for (const element of doc.querySelectorAll(tag)) {
      const src = element.getAttribute("src");
      if (src) add(type, src);
      // A source without an address would otherwise resolve to the page itself.
      for (const source of element.querySelectorAll("source")) {
        const address = source.getAttribute("src");
        if (address) add(type, address);
      }
    }
  }

  for (const anchor of doc.querySelectorAll("a[href]")) {
    const href = anchor.getAttribute("href") ?? "";
    const text = (anchor.textContent ?? "").trim();
    add(DOCUMENT_EXTENSION.test(href) ? "doc" : "link", href, text ? { text } : {});
  }

  return items;
}

export interface BodyReference {
  kind: "image" | "link";
  /** The alt text of an image, the text of a link. */
  label: string;
  url: string;
}

const IMAGE_REFERENCE = /!\[([^\]]*)\]\(([^)]+)\)/g;
const LINK_REFERENCE = /(?<!!)\[([^\]]+)\]\(([^)]+)\)/g;

/** The image references of the body in order, then its link references in order. */
export function bodyReferences(body: string): BodyReference[] {
  const images = [...body.matchAll(IMAGE_REFERENCE)].map((m): BodyReference => ({
    kind: "image",
    label: m[1],
    url: m[2],
  }));
  const links = [...body.matchAll(LINK_REFERENCE)].map((m): BodyReference => ({
    kind: "link",
    label: m[1],
    url: m[2],
  }));
  return [...images, ...links];
}

// The URL parser ignores tabs and line breaks anywhere and control characters and
// blanks in front, so "java\nscript:" is still a script address.
export function isScriptAddress(url: string): boolean {
  const scheme = url.replace(/[\t\n\r]/g, "").replace(/^[\x00-\x20]+/, "");
  return /^javascript:/i.test(scheme);
}

/** An address safe to put in a link's href: script addresses become "#". */
export function linkHref(url: string): string {
  return isScriptAddress(url) ? "#" : url;
}

/** Opens the address in the system's browser, else in a new window; never fails. */
export async function openExternalUrl(url: string): Promise<void> {
  try {
    await opener.openUrl(url);
  } catch {
    if (isScriptAddress(url)) return;
    try {
      window.open(url, "_blank");
    } catch {
      // Nothing is reported either way.
    }
  }
}
