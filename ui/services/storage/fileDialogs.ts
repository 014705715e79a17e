// The dialogs and text-file calls that session files use (see bridge/plugins.ts).
// The file-system plugin reads and writes only paths a dialog handed out this run.
import { dialog, fs, type DialogFilter } from "../../bridge/plugins";

export type FileFilter = DialogFilter;

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: FileFilter[];
}

export interface OpenDialogOptions {
  multiple?: false;
  filters?: FileFilter[];
}

/** The path the user picked, or null when the dialog was cancelled. */
export async function saveDialog(options: SaveDialogOptions): Promise<string | null> {
  return (await dialog.save(options)) ?? null;
}

export async function openDialog(options: OpenDialogOptions): Promise<string | null> {
  return (await dialog.open({ ...options, multiple: false })) ?? null;
}

export const readTextFile = (path: string): Promise<string> => fs.readTextFile(path);

export async function writeTextFile(path: string, contents: string): Promise<void> {
  await fs.writeTextFile(path, contents);
}
