// The local model server's stand-in on its fixed port 11434, on both loopback
// families (the page may reach "localhost" over either). It answers every chat
// completion with `answer`, or fails with the status set in `failWith`, and
// keeps every request as { path, body }.

import { createServer } from "node:http";

const CORS = {
  "Access-Control-Allow-Origin": "*",
  "Access-Control-Allow-Headers": "*",
  "Access-Control-Allow-Methods": "POST, OPTIONS",
};

export async function startFakeModelServer(answer) {
  const model = { requests: [], failWith: null };
  const server = createServer((req, res) => {
    if (req.method === "OPTIONS") {
      res.writeHead(204, CORS);
      return res.end();
    }
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", () => {
      model.requests.push({ path: req.url, body: JSON.parse(body || "{}") });
      if (model.failWith !== null) {
        res.writeHead(model.failWith, {
          ...CORS,
          "Content-Type": "application/json",
          "x-should-retry": "false",
        });
        return res.end(JSON.stringify({ error: { message: "model broke" } }));
      }
      res.writeHead(200, { ...CORS, "Content-Type": "application/json" });
      res.end(
        JSON.stringify({
          id: "chat-1",
          object: "chat.completion",
          choices: [
            {
              index: 0,
              message: { role: "assistant", content: answer },
              finish_reason: "stop",
            },
          ],
          usage: { prompt_tokens: 11, completion_tokens: 22, total_tokens: 33 },
        }),
      );
    });
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen({ port: 11434, host: "::", ipv6Only: false }, resolve);
  });
  model.close = () => new Promise((resolve) => server.close(resolve));
  return model;
}
