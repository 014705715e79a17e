import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { errorReply, FakeVendorServer, textReply } from "../../fixtures/fakeVendorServer";
import {
  CONNECTION_ERROR,
  postJson,
  retryDelayMs,
  shouldRetry,
  TIMEOUT_ERROR,
  type BackoffClock,
} from "./httpClient";

let fake: FakeVendorServer;
beforeAll(async () => void (fake = await FakeVendorServer.start()));
afterAll(() => fake.close());
beforeEach(() => fake.reset());

/** A clock that records the waits instead of waiting. */
function recordingClock(random = 0): BackoffClock & { waits: number[] } {
  const waits: number[] = [];
  return {
    waits,
    sleep: async (ms) => void waits.push(ms),
    random: () => random,
    now: () => Date.UTC(2026, 0, 1),
  };
}

const url = () => `${fake.url}/v1/messages`;
const twice = { timeoutMs: 5000, maxRetries: 2 };

describe("shouldRetry", () => {
  it.each([
    [408, null, true],
    [409, null, true],
    [429, null, true],
    [500, null, true],
    [503, null, true],
    [400, null, false],
    [401, null, false],
    [404, null, false],
    [400, "true", true],
    [503, "false", false],
    [429, "maybe", true],
  ])("status %i with x-should-retry %s: %s", (status, verdict, expected) => {
    const headers = new Headers(verdict === null ? {} : { "x-should-retry": verdict });
    expect(shouldRetry(status, headers)).toBe(expected);
  });
});

describe("retryDelayMs", () => {
  const clock = recordingClock(0);
  it.each([
    [{ "retry-after-ms": "250" }, 0, 250],
    [{ "retry-after-ms": "250", "retry-after": "9" }, 0, 250],
    [{ "retry-after": "2" }, 0, 2000],
    [{ "retry-after": "Thu, 01 Jan 2026 00:00:03 GMT" }, 0, 3000],
    [{ "retry-after": "Wed, 31 Dec 2025 23:00:00 GMT" }, 0, 0],
    [{ "retry-after": "soon" }, 1, 1000],
    [{}, 0, 500],
    [{}, 1, 1000],
    [{}, 4, 8000],
    [{}, 9, 8000],
  ])("headers %j after %i retries wait %i ms", (headers, retriesMade, expected) => {
    expect(retryDelayMs(new Headers(headers), retriesMade, clock)).toBe(expected);
  });

  it("shortens the back-off at random by at most a quarter", () => {
    expect(retryDelayMs(null, 1, recordingClock(1))).toBe(750);
    expect(retryDelayMs(null, 1, recordingClock(0.5))).toBe(875);
  });
});

describe("postJson", () => {
  it("retries server errors twice with growing waits, then answers", async () => {
    fake.answer(errorReply(500, "busy"), errorReply(502, "busy"), textReply("anthropic", "done"));
    const clock = recordingClock();
    const answer = (await postJson(url(), { "x-test": "1" }, { a: 1 }, twice, clock)) as any;
    expect(answer.content[0].text).toBe("done");
    expect(fake.requests).toHaveLength(3);
    expect(fake.requests.every((r) => r.body.a === 1 && r.headers["x-test"] === "1")).toBe(true);
    expect(clock.waits).toEqual([500, 1000]);
  });

  it("gives up after two retries with the status and the vendor's text", async () => {
    fake.answer(errorReply(500, "busy"), errorReply(500, "busy"), errorReply(529, "overloaded"));
    await expect(postJson(url(), {}, {}, twice, recordingClock())).rejects.toThrow(
      "529 overloaded",
    );
    expect(fake.requests).toHaveLength(3);
  });

  it.each([
    ["a client error", errorReply(400, "bad model"), "400 bad model"],
    ["x-should-retry false", errorReply(503, "down", { "x-should-retry": "false" }), "503 down"],
    ["a body that is not JSON", { status: 401, body: "no entry" }, "401 no entry"],
  ])("does not retry %s", async (_case, reply, message) => {
    fake.answer(reply);
    await expect(postJson(url(), {}, {}, twice, recordingClock())).rejects.toThrow(message);
    expect(fake.requests).toHaveLength(1);
  });

  it("retries a client error that x-should-retry marks retryable, waiting as asked", async () => {
    fake.answer(
      errorReply(400, "try again", { "x-should-retry": "true", "retry-after-ms": "3" }),
      textReply("openai", "ok"),
    );
    const clock = recordingClock();
    await postJson(url(), {}, {}, twice, clock);
    expect(fake.requests).toHaveLength(2);
    expect(clock.waits).toEqual([3]);
  });

  it("times out each attempt and retries", async () => {
    fake.answer({ delayMs: 400 }, textReply("openai", "late but fine"));
    const answer = (await postJson(
      url(),
      {},
      {},
      { timeoutMs: 80, maxRetries: 1 },
      recordingClock(),
    )) as any;
    expect(answer.choices[0].message.content).toBe("late but fine");
    fake.answer({ delayMs: 400 });
    await expect(
      postJson(url(), {}, {}, { timeoutMs: 80, maxRetries: 0 }, recordingClock()),
    ).rejects.toThrow(TIMEOUT_ERROR);
  });

  it("reports a dropped connection, retried like a time-out", async () => {
    fake.answer({ hangUp: true }, { hangUp: true });
    const clock = recordingClock();
    await expect(
      postJson(url(), {}, {}, { timeoutMs: 5000, maxRetries: 1 }, clock),
    ).rejects.toThrow(CONNECTION_ERROR);
    expect(fake.requests).toHaveLength(2);
    expect(clock.waits).toEqual([500]);
  });

  it("refuses a successful answer that is not JSON", async () => {
    fake.answer({ body: "<html>proxy</html>" });
    await expect(postJson(url(), {}, {}, twice, recordingClock())).rejects.toThrow(
      "not valid JSON",
    );
    expect(fake.requests).toHaveLength(1);
  });
});
