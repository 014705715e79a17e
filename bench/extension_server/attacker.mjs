// One hostile local client of the extension server, run by attacks.mjs in a
// process of its own. Prints "ready" once its connections are open and keeps
// them until it is stopped (SIGTERM).
// usage: node attacker.mjs h1-bodies|h2-streams|idle|h2-zero-window|tiny-bodies|chunked-bodies [COUNT]

import http2 from "node:http2";
import net from "node:net";

import { BASE, ORIGIN, PAGE_BYTES } from "./program.mjs";

const kind = process.argv[2];
const held = [];
let stopping = false;
process.on("SIGTERM", () => {
  stopping = true;
  for (const thing of held) thing.destroy();
  process.exit(0);
});

const almost = Buffer.alloc(PAGE_BYTES - 1, "x");

// 200 connections, each sending a 2 MiB body but its last byte; one that the
// server closes comes back.
function heldBody() {
  const socket = net.connect(11420, "127.0.0.1");
  held.push(socket);
  socket.on("error", () => {});
  socket.on("close", () => {
    if (!stopping) setTimeout(heldBody, 50);
  });
  socket.write(
    `POST /extract HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n` +
      `Authorization: Bearer x\r\nContent-Length: ${PAGE_BYTES}\r\n\r\n`,
  );
  socket.write(almost);
  socket.resume();
}

// 5 connections with 100 streams each, every stream 2 MiB of body but its last
// byte; a stream that ends is opened again.
function heldStreams() {
  const session = http2.connect(BASE);
  held.push(session);
  session.on("error", () => {});
  const open = () => {
    if (stopping || session.destroyed) return;
    const stream = session.request({
      ":method": "POST",
      ":path": "/extract",
      "content-type": "application/json",
      "content-length": String(PAGE_BYTES),
    });
    stream.on("error", () => {});
    stream.on("close", () => setTimeout(open, 50));
    stream.resume();
    stream.write(almost);
  };
  for (let i = 0; i < 100; i++) open();
  session.on("close", () => {
    if (!stopping) setTimeout(heldStreams, 50);
  });
}

// Connections that announce a stream window of 0 and ask for the token on 8
// streams: every answer is ready and none can be sent. One that the server
// closes comes back.
function closedWindow() {
  const session = http2.connect(BASE, { settings: { initialWindowSize: 0 } });
  held.push(session);
  session.on("error", () => {});
  for (let i = 0; i < 8; i++) {
    const stream = session.request({ ":path": "/token", origin: ORIGIN });
    stream.on("error", () => {});
  }
  session.on("close", () => {
    if (!stopping) setTimeout(closedWindow, 50);
  });
}

// Connections that announce a body of 10 bytes and send none of it.
function tinyBody() {
  const socket = net.connect(11420, "127.0.0.1");
  held.push(socket);
  socket.on("error", () => {});
  socket.on("close", () => {
    if (!stopping) setTimeout(tinyBody, 50);
  });
  socket.write(
    `POST /extract HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n` +
      `Authorization: Bearer x\r\nContent-Length: 10\r\n\r\n`,
  );
  socket.resume();
}

// Connections that announce a chunked body and send none of it: with no
// length announced, each is charged the largest body.
function chunkedBody() {
  const socket = net.connect(11420, "127.0.0.1");
  held.push(socket);
  socket.on("error", () => {});
  socket.on("close", () => {
    if (!stopping) setTimeout(chunkedBody, 50);
  });
  socket.write(
    `POST /extract HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n` +
      `Authorization: Bearer x\r\nTransfer-Encoding: chunked\r\n\r\n`,
  );
  socket.resume();
}

function idle(count) {
  return new Promise((resolve) => {
    let settled = 0;
    for (let i = 0; i < count; i++) {
      const socket = net.connect(11420, "127.0.0.1");
      held.push(socket);
      socket.on("error", () => {});
      const done = () => {
        socket.off("connect", done);
        if (++settled === count) resolve();
      };
      socket.once("connect", done);
      socket.once("error", done);
    }
  });
}

if (kind === "h1-bodies") {
  for (let i = 0; i < 200; i++) heldBody();
  setTimeout(() => console.log("ready"), 2000);
} else if (kind === "h2-streams") {
  for (let i = 0; i < 5; i++) heldStreams();
  setTimeout(() => console.log("ready"), 2000);
} else if (kind === "h2-zero-window") {
  for (let i = 0; i < Number(process.argv[3] || 256); i++) closedWindow();
  setTimeout(() => console.log("ready"), 2000);
} else if (kind === "tiny-bodies") {
  for (let i = 0; i < Number(process.argv[3] || 128); i++) tinyBody();
  setTimeout(() => console.log("ready"), 2000);
} else if (kind === "chunked-bodies") {
  for (let i = 0; i < Number(process.argv[3] || 8); i++) chunkedBody();
  setTimeout(() => console.log("ready"), 2000);
} else if (kind === "idle") {
  await idle(Number(process.argv[3] ?? 10000));
  console.log("ready");
} else {
  console.error(`unknown attack: ${kind}`);
  process.exit(2);
}
