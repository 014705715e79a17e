// The download's progress as the update dialog shows it.
import type { DownloadEvent } from "./updateCheck";

export interface Progress {
  received: number;
  total: number;
  percent: number;
  finished: boolean;
}

export const START_PROGRESS: Progress = Object.freeze({
  received: 0,
  total: 0,
  percent: 0,
  finished: false,
});

export function advance(progress: Progress, event: DownloadEvent): Progress {
  switch (event.event) {
    case "Started":
      return { ...progress, total: event.data.contentLength ?? 0 };
    case "Progress": {
      const received = progress.received + event.data.chunkLength;
      // Without a total the bar stays where it is.
      const percent =
        progress.total > 0 ? Math.round((received / progress.total) * 100) : progress.percent;
      return { ...progress, received, percent };
    }
    case "Finished":
      return { ...progress, percent: 100, finished: true };
  }
}
