// The real road of a page in the running program: POST /extract of 2 MiB on
// one kept-alive connection until the page's listener has the event, as
// latency (median of several posts, one after another) and MB/s.
// usage: unshare --net bash -c 'ip link set lo up; exec scripts/with-test-session node bench/extension_server/real_path.mjs [POSTS]'

import http from "node:http";

import { startTavro } from "../../tests/e2e/harness.mjs";
import {
  BASE,
  ORIGIN,
  PAGE_BYTES,
  fetchToken,
  median,
  pageBody,
} from "./program.mjs";

const posts = Number(process.argv[2] ?? 21);
const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
const body = Buffer.from(pageBody());

function post(token) {
  return new Promise((resolve, reject) => {
    const request = http.request(
      `${BASE}/extract`,
      {
        method: "POST",
        agent,
        headers: {
          Origin: ORIGIN,
          "Content-Type": "application/json",
          "Content-Length": body.length,
          Authorization: `Bearer ${token}`,
        },
      },
      (answer) => {
        answer.resume();
        answer.on("end", () => resolve(answer.statusCode));
      },
    );
    request.on("error", reject);
    request.end(body);
  });
}

const tavro = await startTavro();
try {
  const token = await fetchToken();
  await tavro.execute(`
    window.__arrivals = [];
    window.__TAVRO__.listen("tavro://extract", (e) =>
      window.__arrivals.push([performance.timeOrigin + performance.now(), e.payload.html.length]));`);
  const latencies = [];
  const sockets = new Set();
  agent.on("free", (socket) => sockets.add(socket));
  for (let i = 0; i < posts; i++) {
    const start = performance.timeOrigin + performance.now();
    const status = await post(token);
    if (status !== 200) throw new Error(`POST /extract answered ${status}`);
    const arrived = await tavro.waitFor(
      () => tavro.execute(`return window.__arrivals[${i}] ?? null;`),
      10000,
      "the page's listener",
    );
    latencies.push(arrived[0] - start);
  }
  const mid = median(latencies);
  console.log(
    `POST /extract of ${PAGE_BYTES} bytes until the page's listener has it, ${posts} posts on ${sockets.size} connection(s):`,
  );
  console.log(
    `  latency median ${mid.toFixed(1)} ms (min ${Math.min(...latencies).toFixed(1)}, max ${Math.max(...latencies).toFixed(1)})`,
  );
  console.log(
    `  ${(PAGE_BYTES / 1e6 / (mid / 1000)).toFixed(1)} MB/s at the median latency`,
  );
} finally {
  agent.destroy();
  await tavro.stop();
}
