// One JSON POST to a vendor, answered as a whole, with the vendors' common
// retry rule: at most `maxRetries` more attempts after a connection failure, a
// time-out or a retryable status, waiting as the answer asks or backing off.

export interface RequestPolicy {
  /** Time-out of each attempt. */
  timeoutMs: number;
  maxRetries: number;
  /** What a connection failure says, where the plain text would not tell the user what to do. */
  connectionErrorText?: string;
}

/** The clock and dice of the back-off, replaceable so tests need not wait. */
export interface BackoffClock {
  sleep(ms: number): Promise<void>;
  random(): number;
  now(): number;
}

export const realClock: BackoffClock = {
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  random: Math.random,
  now: Date.now,
};

export class VendorError extends Error {
  readonly status: number | undefined;
  constructor(message: string, status?: number, options?: ErrorOptions) {
    super(message, options);
    this.name = "VendorError";
    this.status = status;
  }
}

export const CONNECTION_ERROR = "Connection error.";
export const TIMEOUT_ERROR = "Request timed out.";

/** Whether an error answer is worth another attempt; the vendor's `x-should-retry` has the last word. */
export function shouldRetry(status: number, headers: Headers): boolean {
  const verdict = headers.get("x-should-retry");
  if (verdict === "true") return true;
  if (verdict === "false") return false;
  return status === 408 || status === 409 || status === 429 || status >= 500;
}

/** Milliseconds to wait before the next attempt, after `retriesMade` retries. */
export function retryDelayMs(
  headers: Headers | null,
  retriesMade: number,
  clock: BackoffClock,
): number {
  const askedMs = headers ? askedDelayMs(headers, clock.now()) : undefined;
  if (askedMs !== undefined) return askedMs;
  const full = Math.min(500 * 2 ** retriesMade, 8000);
  return full * (1 - clock.random() * 0.25);
}

function askedDelayMs(headers: Headers, now: number): number | undefined {
  const ms = headers.get("retry-after-ms");
  if (ms !== null && ms.trim() !== "") {
    const value = Number(ms);
    if (Number.isFinite(value) && value >= 0) return value;
  }
  const after = headers.get("retry-after");
  if (after !== null && after.trim() !== "") {
    const seconds = Number(after);
    if (Number.isFinite(seconds) && seconds >= 0) return seconds * 1000;
    const date = Date.parse(after);
    if (!Number.isNaN(date)) return Math.max(0, date - now);
  }
  return undefined;
}

// The vendors all wrap their error text as `{"error": {"message": ...}}`.
function vendorErrorText(body: string): string {
  try {
    const value = JSON.parse(body) as { error?: { message?: unknown }; message?: unknown };
    if (typeof value?.error?.message === "string") return value.error.message;
    if (typeof value?.message === "string") return value.message;
  } catch {
    // Not JSON: the body itself is the best account of the error.
  }
  return body.trim() || "(no body)";
}

export async function postJson(
  url: string,
  headers: Record<string, string>,
  body: unknown,
  policy: RequestPolicy,
  clock: BackoffClock = realClock,
): Promise<unknown> {
  const payload = JSON.stringify(body);
  for (let retriesMade = 0; ; retriesMade++) {
    const canRetry = retriesMade < policy.maxRetries;
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), policy.timeoutMs);
    let status: number;
    let answerHeaders: Headers;
    let text: string;
    try {
      const response = await fetch(url, {
        method: "POST",
        headers: { "content-type": "application/json", ...headers },
        body: payload,
        signal: controller.signal,
      });
      status = response.status;
      answerHeaders = response.headers;
      text = await response.text();
    } catch (cause) {
      const error = controller.signal.aborted
        ? new VendorError(TIMEOUT_ERROR, undefined, { cause })
        : new VendorError(policy.connectionErrorText ?? CONNECTION_ERROR, undefined, { cause });
      if (!canRetry) throw error;
      await clock.sleep(retryDelayMs(null, retriesMade, clock));
      continue;
    } finally {
      clearTimeout(timer);
    }

    if (status >= 200 && status < 300) {
      try {
        return JSON.parse(text);
      } catch (cause) {
        throw new VendorError(`${status} the answer is not valid JSON`, status, { cause });
      }
    }
    if (!canRetry || !shouldRetry(status, answerHeaders)) {
      throw new VendorError(`${status} ${vendorErrorText(text)}`, status);
    }
    await clock.sleep(retryDelayMs(answerHeaders, retriesMade, clock));
  }
}
