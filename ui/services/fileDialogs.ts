// The shell's file dialogs and text-file calls, in one place. The file-system
// plugin reads and writes only paths that a dialog handed out during the run.
import { invoke } from "../bridge/core";

export interface FileFilter {
  name: string;
  extensions: string[];
}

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
  const path = await invoke<string | null>("plugin:dialog|save", { options });
  return path ?? null;
}

export async function openDialog(options: OpenDialogOptions): Promise<string | null> {
  const picked = await invoke<string | string[] | null>("plugin:dialog|open", { options });
  if (Array.isArray(picked)) return picked[0] ?? null;
  return picked ?? null;
}

export function readTextFile(path: string): Promise<string> {
  return invoke<string>("plugin:fs|read_text_file", { path });
}

export async function writeTextFile(path: string, contents: string): Promise<void> {
  await invoke("plugin:fs|write_text_file", { path, contents });
}
