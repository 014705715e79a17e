// The local state of one drawn card: its panels' flags, the editor's working
// texts and the popup's placement. It lives and dies with the card.
import { atoms } from "../../stores/atoms.svelte";
import type { Atom } from "../../services/types";
import { CENTRED_BELOW, type PopupPlacement } from "./placement";

export class CardState {
  overflow = $state(false);
  editing = $state(false);
  fullScreen = $state(false);
  workingTitle = $state("");
  workingBody = $state("");
  insertMenu = $state(false);
  deleteConfirm = $state(false);
  palette = $state(false);
  /** Why the last action did not start (a missing key); cleared by the next click on the card. */
  notice = $state<string | null>(null);
  placement = $state<PopupPlacement>(CENTRED_BELOW);

  openEditor(atom: Pick<Atom, "title" | "body">): void {
    this.workingTitle = atom.title ?? "";
    this.workingBody = atom.body ?? "";
    this.editing = true;
  }

  /** Stores the trimmed texts; an empty title drops the edit. A failed store keeps the editor open. */
  async save(atomId: string): Promise<void> {
    const title = this.workingTitle.trim();
    const body = this.workingBody.trim();
    if (title !== "") {
      try {
        await atoms.commitAtomEdit(atomId, title, body);
      } catch (error) {
        console.error("[tavro:db] commitAtomEdit", error);
        return;
      }
    }
    this.editing = false;
    this.fullScreen = false;
  }

  cancel(): void {
    this.editing = false;
    this.fullScreen = false;
  }

  toggleFullScreen(): void {
    this.fullScreen = !this.fullScreen;
    this.placement = CENTRED_BELOW;
  }

  /** The popup's "×": every panel flag goes off before the popup closes. */
  closePopup(): void {
    this.editing = false;
    this.deleteConfirm = false;
    this.insertMenu = false;
    this.palette = false;
    atoms.setExpanded(null);
  }
}
