// The canvas's way to the media service (`extractMedia`, `openExternalUrl`). It is
// looked up rather than imported so the canvas builds while that service is not
// part of the tree; with it missing the media panel finds nothing.
export interface MediaItem {
  type: string;
  url: string;
  alt?: string;
  text?: string;
}

interface MediaService {
  extractMedia(html: string, base?: string | null): MediaItem[];
  openExternalUrl(url: string): unknown;
}

const found = import.meta.glob<MediaService>("../../services/media.ts", { eager: true });
const service: MediaService | undefined = Object.values(found)[0];

export function extractPageMedia(html: string, base: string | null): MediaItem[] {
  return service ? service.extractMedia(html, base) : [];
}

export function openMediaUrl(url: string): void {
  void service?.openExternalUrl(url);
}

export const MEDIA_GLYPHS: Record<string, string> = {
  image: "⬜",
  video: "▶",
  audio: "♪",
  doc: "⎗",
};

export function mediaGlyph(type: string): string {
  return MEDIA_GLYPHS[type] ?? "↗";
}

export function mediaTooltip(item: MediaItem): string {
  if (item.text) return item.text;
  if (item.alt) return item.alt;
  return item.url;
}
