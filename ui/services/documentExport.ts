// Writing a synthesised Markdown text as a DOCX or PDF file at the path the user
// picks in the native save dialog.
import { invoke } from "../bridge/core";
import { dialog, type DialogFilter } from "../bridge/plugins";

export type ExportFormat = "docx" | "pdf";

const FALLBACK_STEM = "tavro_export";

const FILTERS: Record<ExportFormat, DialogFilter> = {
  docx: { name: "Word Document", extensions: ["docx"] },
  pdf: { name: "PDF Document", extensions: ["pdf"] },
};

const COMMANDS: Record<ExportFormat, string> = {
  docx: "export_docx",
  pdf: "export_pdf",
};

/** One underscore per UTF-16 code unit that is not an ASCII letter or digit. */
export function exportFileStem(title: string): string {
  const stem = title.replace(/[^A-Za-z0-9]/g, "_").toLowerCase();
  return stem === "" ? FALLBACK_STEM : stem;
}

/** True when a file was written, false when the save dialog was cancelled. */
export async function saveDocument(
  format: ExportFormat,
  markdown: string,
  title: string,
): Promise<boolean> {
  const path = await dialog.save({
    defaultPath: `${exportFileStem(title)}.${format}`,
    filters: [FILTERS[format]],
  });
  if (path === null || path === undefined || path === "") return false;
  await invoke(COMMANDS[format], { markdown, path });
  return true;
}
