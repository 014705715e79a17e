// Outside pages and the mail link open in the system's programs through the
// shell's opener; when that fails the web view is asked for a new window.
import { opener } from "../../bridge/plugins";

export async function openExternal(url: string): Promise<void> {
  try {
    await opener.openUrl(url);
  } catch {
    window.open(url, "_blank");
  }
}
