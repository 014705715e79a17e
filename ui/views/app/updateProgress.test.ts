import { describe, expect, it } from "vitest";
import type { DownloadEvent } from "./updateCheck";
import { advance, START_PROGRESS } from "./updateProgress";

function percents(events: DownloadEvent[]): number[] {
  let progress = START_PROGRESS;
  return events.map((event) => (progress = advance(progress, event)).percent);
}

const chunk = (chunkLength: number): DownloadEvent => ({
  event: "Progress",
  data: { chunkLength },
});

describe("download progress", () => {
  it("moves by the share of the total, rounded", () => {
    expect(
      percents([
        { event: "Started", data: { contentLength: 1000 } },
        chunk(333),
        chunk(333),
        chunk(334),
      ]),
    ).toEqual([0, 33, 67, 100]);
  });

  it("rounds halves upwards", () => {
    expect(percents([{ event: "Started", data: { contentLength: 200 } }, chunk(1)])).toEqual([
      0, 1,
    ]);
  });

  it("stays at 0 without a total until the download finishes", () => {
    expect(
      percents([{ event: "Started", data: {} }, chunk(500), chunk(500), { event: "Finished" }]),
    ).toEqual([0, 0, 0, 100]);
  });
});
