import { beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge, type FakeBridge } from "../tests/fakes/bridge";
import { exportFileStem, saveDocument } from "./documentExport";

describe("exportFileStem", () => {
  it.each([
    ["Hello World", "hello_world"],
    ["", "tavro_export"],
    // Punctuation and blanks only: underscores, not the fallback.
    ["?! .", "____"],
    ["Café", "caf_"],
    ["a😀b", "a__b"],
    ["Report 2024/Q1", "report_2024_q1"],
  ])("%j → %j", (title, stem) => {
    expect(exportFileStem(title)).toBe(stem);
  });
});

describe("saveDocument", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge(null);
  });

  it.each([
    ["docx", "Word Document", "export_docx"],
    ["pdf", "PDF Document", "export_pdf"],
  ] as const)(
    "%s: asks for a file and writes it at that path unchanged",
    async (format, name, cmd) => {
      bridge.handlers.set("plugin:dialog|save", () => "/tmp/out/my notes");
      bridge.handlers.set(cmd, () => null);
      await expect(saveDocument(format, "# T\n\nbody", "My notes")).resolves.toBe(true);
      expect(bridge.calls).toEqual([
        {
          cmd: "plugin:dialog|save",
          args: { defaultPath: `my_notes.${format}`, filters: [{ name, extensions: [format] }] },
        },
        { cmd, args: { markdown: "# T\n\nbody", path: "/tmp/out/my notes" } },
      ]);
    },
  );

  it("answers false and writes nothing when the dialog is cancelled", async () => {
    bridge.handlers.set("plugin:dialog|save", () => null);
    await expect(saveDocument("pdf", "x", "t")).resolves.toBe(false);
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["plugin:dialog|save"]);
  });

  it("passes the command's rejection on unchanged", async () => {
    bridge.handlers.set("plugin:dialog|save", () => "/nope/x.docx");
    bridge.handlers.set("export_docx", () => {
      throw "cannot create file: No such file or directory";
    });
    await expect(saveDocument("docx", "x", "t")).rejects.toBe(
      "cannot create file: No such file or directory",
    );
  });
});
