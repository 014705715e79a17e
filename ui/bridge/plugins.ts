// Typed calls of the shell's plugins (the SQL plugin's are in services/storage/sqlPlugin.ts).
// Argument names are the native side's:
//   plugin:dialog|open and save {title?, defaultPath?, filters?, directory?, multiple?}
//   plugin:fs|read_text_file {path}, write_text_file {path, contents}
//   plugin:opener|open_url {url}
import { invoke } from "./core";

export interface DialogFilter {
  name: string;
  /** Extensions without the dot, such as "json". */
  extensions: string[];
}

export interface SaveDialogOptions {
  title?: string;
  /** A file name, or a path whose folder the dialog opens in. */
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface OpenDialogOptions extends SaveDialogOptions {
  directory?: boolean;
  multiple?: boolean;
}

function openDialog(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
function openDialog(options?: OpenDialogOptions & { multiple?: false }): Promise<string | null>;
function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>("plugin:dialog|open", { ...options });
}

/**
 * The native file dialogs; they answer null when the user cancels. Every
 * picked path may then be read and written through `fs` for the rest of the run.
 */
export const dialog = {
  open: openDialog,
  save: (options: SaveDialogOptions = {}) =>
    invoke<string | null>("plugin:dialog|save", { ...options }),
};

/** UTF-8 text files, only at paths picked in a dialog during this run. */
export const fs = {
  readTextFile: (path: string) => invoke<string>("plugin:fs|read_text_file", { path }),
  writeTextFile: (path: string, contents: string) =>
    invoke<null>("plugin:fs|write_text_file", { path, contents }),
};

/** Opens mailto:, tel:, http:// and https:// addresses in the system's browser. */
export const opener = {
  openUrl: (url: string) => invoke<null>("plugin:opener|open_url", { url }),
};
