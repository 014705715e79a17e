// Annotated links between atoms of one session, outside the tree. Every operation
// writes its change to the database; links are not part of undo.
import {
  deleteSkiaLink,
  loadSkiaLinks,
  saveSkiaLink,
  updateSkiaLinkNote,
} from "../services/storage/database";
import type { SkiaLink } from "../services/types";
import { sessions } from "./sessions.svelte";

export class SkiaStore {
  links = $state<SkiaLink[]>([]);
  linkSourceId = $state<string | null>(null);

  sessionLinks = $derived(this.links.filter((l) => l.session_id === sessions.activeSessionId));

  setLinkSource(atomId: string | null): void {
    this.linkSourceId = atomId;
  }

  async createLink(fromId: string, toId: string, sessionId: string): Promise<void> {
    if (fromId === toId) return;
    const linked = this.links.some(
      (l) =>
        l.session_id === sessionId &&
        ((l.from_id === fromId && l.to_id === toId) || (l.from_id === toId && l.to_id === fromId)),
    );
    if (linked) return;
    const link: SkiaLink = {
      id: crypto.randomUUID(),
      from_id: fromId,
      to_id: toId,
      session_id: sessionId,
    };
    this.links.push(link);
    await saveSkiaLink(link);
  }

  async updateLinkNote(linkId: string, text: string): Promise<void> {
    const link = this.links.find((l) => l.id === linkId);
    if (!link) return;
    const note = text.trim();
    if (note === "") delete link.note;
    else link.note = note;
    await updateSkiaLinkNote(linkId, note);
  }

  async deleteLink(linkId: string): Promise<void> {
    this.links = this.links.filter((l) => l.id !== linkId);
    await deleteSkiaLink(linkId);
  }

  async deleteLinksForAtom(atomId: string): Promise<void> {
    const gone = this.links.filter((l) => l.from_id === atomId || l.to_id === atomId);
    if (gone.length === 0) return;
    this.links = this.links.filter((l) => l.from_id !== atomId && l.to_id !== atomId);
    for (const link of gone) await deleteSkiaLink(link.id);
  }

  /** Reads the session's links; with atom ids given, drops the links that lost an end. */
  async loadLinks(sessionId: string, atomIds?: ReadonlySet<string>): Promise<void> {
    let stored = await loadSkiaLinks(sessionId);
    if (atomIds && atomIds.size > 0) {
      const stale = stored.filter((l) => !atomIds.has(l.from_id) || !atomIds.has(l.to_id));
      if (stale.length > 0) {
        await Promise.all(stale.map((l) => deleteSkiaLink(l.id)));
        stored = stored.filter((l) => atomIds.has(l.from_id) && atomIds.has(l.to_id));
      }
    }
    this.links = [...this.links.filter((l) => l.session_id !== sessionId), ...stored];
  }

  clearSession(sessionId: string): void {
    this.links = this.links.filter((l) => l.session_id !== sessionId);
  }
}

export const skia = new SkiaStore();
