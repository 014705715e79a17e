// Layout reads of many cards taken together: every read queued in one task runs
// in one go, and only then every write, so n cards cost one layout, not n.
type Job = { read: () => unknown; write: (value: never) => void };

let queue: Job[] = [];

function flush() {
  const jobs = queue;
  queue = [];
  const values = jobs.map((job) => job.read());
  jobs.forEach((job, i) => (job.write as (value: unknown) => void)(values[i]));
}

/** Runs `read` with the other queued reads, then hands its value to `write`. */
export function measureSoon<T>(read: () => T, write: (value: T) => void) {
  if (queue.length === 0) queueMicrotask(flush);
  queue.push({ read, write });
}
