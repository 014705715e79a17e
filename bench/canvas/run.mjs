// Canvas benchmark: sessions of 50 to 20,000 cards (a tree added in one batch)
// in the real window, against a floor page in the same web view: N plain boxes
// of a card's size placed on a field of the same size, panned and zoomed the
// same way. Frame times are intervals between animation frames in the page.
// Prints medians over the runs and each figure's ratio to the floor's.
// usage: scripts/with-test-session node bench/canvas/run.mjs [RUNS] [SIZES] [BUILD...]
//   e.g. node bench/canvas/run.mjs 3 50,1000,5000,20000,50+60000
// A size N+M shows N cards while M atoms of three other sessions are held, as
// after opening those sessions earlier in the run.
// With several builds of the test program (copies of build/host/tavro-test), each
// run measures them one after the other at each size, and each gets its figures.
// BENCH_CANVAS_FLOOR=0 leaves the floor page out (at 100,000 boxes it takes
// longer than a request may), so only the canvas's own figures are printed.

import {
  atomTreeSource,
  programPid,
  startTavro,
  TEST_BINARY,
} from "../../tests/e2e/harness.mjs";
import { median, programPssMiB } from "../measure.mjs";

const runs = Number(process.argv[2] ?? 3);
const sizes = (process.argv[3] ?? "50,1000,5000,20000,50+60000").split(",");
const cardsOf = (size) => Number(size.split("+")[0]);
const heldOf = (size) => Number(size.split("+")[1] ?? 0);
const builds = process.argv.length > 4 ? process.argv.slice(4) : [TEST_BINARY];
const withFloor = process.env.BENCH_CANVAS_FLOOR !== "0";

// The tree: a root over about √N sections, the rest items spread over them.
// Places as the atoms store's automatic layout gives them to a new session:
// sections in columns 310 apart at y 190, items stacked below each 72 apart.
function treeShape(n) {
  const sections = Math.max(1, Math.round(Math.sqrt(n)));
  const items = [];
  let left = n - 1 - sections;
  for (let s = 0; s < sections; s++) {
    const count = Math.max(0, Math.round(left / (sections - s)));
    items.push(count);
    left -= count;
  }
  return { sections, items };
}

function floorBoxes(n) {
  const { sections, items } = treeShape(n);
  const boxes = [];
  for (let s = 0; s < sections; s++) {
    boxes.push([60 + 310 * s, 190]);
    for (let i = 0; i < items[s]; i++) boxes.push([60 + 310 * s, 320 + 72 * i]);
  }
  boxes.push([(60 + 60 + 310 * (sections - 1)) / 2, 60]);
  const pad = 800;
  let right = 0;
  let bottom = 0;
  for (const [x, y] of boxes) {
    right = Math.max(right, x + 260);
    bottom = Math.max(bottom, y + 50);
  }
  return {
    boxes: boxes.map(([x, y]) => [x + pad, y + pad]),
    width: Math.max(2400, pad + right + 800),
    height: Math.max(1800, pad + bottom + 800),
  };
}

// In the page: time from a change to the frame that shows it (the message
// posted in the next animation frame arrives after that frame is drawn).
const pageHelpers = `
  const afterFrame = () => new Promise((r) => requestAnimationFrame(() => {
    const c = new MessageChannel(); c.port1.onmessage = () => r(performance.now());
    c.port2.postMessage(0); }));
  const frames = (n, step) => new Promise((resolve) => {
    const stamps = [];
    let i = 0;
    const tick = (t) => { stamps.push(t); if (i < n) { step(i++); requestAnimationFrame(tick); }
      else { const d = []; for (let k = 1; k < stamps.length; k++) d.push(stamps[k] - stamps[k - 1]);
        d.sort((a, b) => a - b); resolve(d[Math.floor(d.length / 2)]); } };
    requestAnimationFrame(tick);
  });
  const pointerAt = (type, x, y) => new PointerEvent(type, { bubbles: true, cancelable: true,
    clientX: x, clientY: y, pointerId: 1, pointerType: "mouse", isPrimary: true });
  const wheelAt = (deltaY, x, y) => new WheelEvent("wheel", { deltaY, clientX: x, clientY: y,
    bubbles: true, cancelable: true });
  // Pan one step a frame, then zoom one wheel step a frame (out, then back in).
  const panAndZoom = async (scroller, field) => {
    const box = scroller.getBoundingClientRect();
    const cx = box.left + box.width / 2, cy = box.top + box.height / 2;
    field.dispatchEvent(pointerAt("pointerdown", cx, cy));
    const pan = await frames(60, (i) =>
      scroller.dispatchEvent(pointerAt("pointermove", cx - 6 * (i + 1), cy - 12 * (i + 1))));
    scroller.dispatchEvent(pointerAt("pointerup", cx, cy));
    // Eight steps in and eight back out (0.8 to 1.44), twice; then the same
    // outwards (0.8 to 0.16), where the view takes in ever more of the field.
    const zoom = await frames(32, (i) =>
      scroller.dispatchEvent(wheelAt(i % 16 < 8 ? -100 : 100, cx, cy)));
    await afterFrame();
    const zoomOut = await frames(32, (i) =>
      scroller.dispatchEvent(wheelAt(i % 16 < 8 ? 100 : -100, cx, cy)));
    await afterFrame();
    return { pan, zoom, zoomOut };
  };
  // The element of the list nearest the middle of the scroller.
  const nearestMiddle = (scroller, list) => {
    const view = scroller.getBoundingClientRect();
    const mx = view.left + view.width / 2, my = view.top + view.height / 2;
    let best = null, bestDistance = Infinity;
    for (const el of list) {
      const b = el.getBoundingClientRect();
      const d = Math.hypot(b.left + b.width / 2 - mx, b.top + b.height / 2 - my);
      if (d < bestDistance) { best = el; bestDistance = d; }
    }
    return best;
  };
  // One pointer move a frame on a pressed card or box; also the script time per move.
  const dragFrames = async (scroller, target) => {
    const box = target.getBoundingClientRect();
    const x = box.left + 8, y = box.top + 8;
    target.dispatchEvent(pointerAt("pointerdown", x, y));
    let script = [];
    const frame = await frames(60, (i) => {
      const t = performance.now();
      scroller.dispatchEvent(pointerAt("pointermove", x + 3 * (i + 1), y + 2 * (i + 1)));
      script.push(performance.now() - t);
    });
    scroller.dispatchEvent(pointerAt("pointerup", x + 180, y + 120));
    script.sort((a, b) => a - b);
    await afterFrame();
    return { frame, script: script[Math.floor(script.length / 2)] };
  };`;

const floorScript = `${pageHelpers}
  return (async () => {
    const [boxes, width, height] = arguments;
    const canvas = document.querySelector(".canvas").getBoundingClientRect();
    const app = document.getElementById("app");
    app.style.visibility = "hidden";
    const scroller = document.createElement("div");
    scroller.style.cssText = "position:fixed;overflow:auto;visibility:visible;background:#1e1e1e;" +
      "left:" + canvas.left + "px;top:" + canvas.top + "px;width:" + canvas.width + "px;height:" +
      canvas.height + "px";
    const area = document.createElement("div");
    area.style.cssText = "position:relative;width:" + width + "px;height:" + height + "px";
    const field = document.createElement("div");
    field.style.cssText = "position:absolute;left:0;top:0;transform-origin:0 0;width:" + width +
      "px;height:" + height + "px";
    area.append(field);
    scroller.append(area);
    document.body.append(scroller);
    await afterFrame();
    let zoom = 1, pending = null, pan = null, dragged = null;
    scroller.addEventListener("wheel", (e) => {
      e.preventDefault();
      pending = Math.min(2, Math.max(0.15, (pending ?? zoom) + (e.deltaY > 0 ? -0.08 : 0.08)));
      requestAnimationFrame(() => {
        if (pending === null) return;
        zoom = pending; pending = null;
        area.style.width = width * zoom + "px"; area.style.height = height * zoom + "px";
        field.style.transform = "scale(" + zoom + ")";
      });
    }, { passive: false });
    field.addEventListener("pointerdown", (e) => {
      if (e.target === field) pan = { x: e.clientX, y: e.clientY, l: scroller.scrollLeft, t: scroller.scrollTop };
      else dragged = { el: e.target, x: e.clientX, y: e.clientY, l: parseFloat(e.target.style.left),
        t: parseFloat(e.target.style.top) };
    });
    scroller.addEventListener("pointermove", (e) => {
      if (pan) { scroller.scrollLeft = pan.l - (e.clientX - pan.x); scroller.scrollTop = pan.t - (e.clientY - pan.y); }
      if (dragged) { dragged.el.style.left = dragged.l + (e.clientX - dragged.x) / zoom + "px";
        dragged.el.style.top = dragged.t + (e.clientY - dragged.y) / zoom + "px"; }
    });
    scroller.addEventListener("pointerup", () => { pan = null; dragged = null; });
    const t0 = performance.now();
    const parts = [];
    for (const [x, y] of boxes)
      parts.push('<div style="position:absolute;box-sizing:border-box;width:260px;height:50px;' +
        'border:1px solid #444;border-radius:6px;background:#2a2a2a;color:#ddd;font:14px sans-serif;' +
        'padding:8px 12px;left:' + x + 'px;top:' + y + 'px">Item</div>');
    field.innerHTML = parts.join("");
    const first = (await afterFrame()) - t0;
    // Start where the canvas's fit starts: the root's box in the middle at zoom 0.8.
    zoom = 0.8;
    area.style.width = width * zoom + "px"; area.style.height = height * zoom + "px";
    field.style.transform = "scale(0.8)";
    const root = boxes[boxes.length - 1];
    scroller.scrollLeft = (root[0] + 130) * zoom - scroller.clientWidth / 2;
    scroller.scrollTop = (root[1] + 40) * zoom - scroller.clientHeight / 2;
    await afterFrame();
    const moved = await panAndZoom(scroller, field);
    zoom = 0.8;
    area.style.width = width * zoom + "px"; area.style.height = height * zoom + "px";
    field.style.transform = "scale(0.8)";
    scroller.scrollLeft = (root[0] + 130) * zoom - scroller.clientWidth / 2;
    scroller.scrollTop = (root[1] + 40) * zoom - scroller.clientHeight / 2;
    await afterFrame();
    const drag = await dragFrames(scroller, nearestMiddle(scroller, field.children));
    return JSON.stringify({ first, ...moved, drag: drag.frame, dragScript: drag.script,
             elements: document.querySelectorAll("*").length });
  })().catch((e) => JSON.stringify({ error: String(e && e.stack || e) }));`;

const removeFloor = `
  document.body.lastElementChild.remove();
  document.getElementById("app").style.visibility = "";`;

const canvasScript = `${pageHelpers}${atomTreeSource}
  return (async () => {
    const { atoms, sessions } = window.__TAVRO_TEST__;
    const [items, held] = arguments;
    const { database } = window.__TAVRO_TEST__;
    // Sessions opened before, whose atoms stay in memory.
    for (let k = 0; k < 3 && held > 0; k++) {
      const other = sessions.createSession("Held " + k, { origin: "internal", parserMode: "manual" });
      const count = Math.round(held / 3) - 1;
      const sections = Math.max(1, Math.round(Math.sqrt(count)));
      atoms.addAtoms(atomTree(other.id, "Held root", Array.from({ length: sections },
        (_, s) => Math.floor((count - sections) / sections) + (s < (count - sections) % sections ? 1 : 0))));
      await afterFrame(); await afterFrame();
    }
    const session = sessions.createSession("Bench", { origin: "internal", parserMode: "manual" });
    await afterFrame(); await afterFrame();
    const list = atomTree(session.id, "Bench root", items);
    const t0 = performance.now();
    atoms.addAtoms(list);
    const first = (await afterFrame()) - t0;
    const field = () => document.querySelector(".canvas__field");
    while (field().style.transform !== "scale(0.8)") await afterFrame();
    await afterFrame(); await afterFrame();
    const scroller = document.querySelector(".canvas");
    const moved = await panAndZoom(scroller, field());
    document.querySelector('[title="Fit all atoms in view"]').click();
    while (field().style.transform !== "scale(0.8)") await afterFrame();
    await afterFrame(); await afterFrame();
    const card = nearestMiddle(scroller, document.querySelectorAll(".canvas__atom-wrapper"));
    const drag = await dragFrames(scroller, card);
    const elements = document.querySelectorAll("*").length;
    // Away to a small stored session and back, as the history panel switches:
    // the session is read again from the database and shown.
    const switchTo = async (id) => {
      sessions.setActive(id);
      // Builds from before the history followed the session shown had addLoadedAtoms.
      atoms.showSession?.(id);
      const shown = afterFrame();
      const loaded = await database.loadAtoms(id);
      // Builds that keep what reads back alike replace the session in one step.
      if (atoms.replaceSession) {
        atoms.replaceSession(id, loaded);
        atoms.showSession(id);
      } else {
        atoms.clearSession(id);
        if (atoms.showSession) atoms.showSession(id, loaded);
        else atoms.addLoadedAtoms(loaded);
      }
      return shown;
    };
    await database.saveSession(sessions.activeSession);
    await database.saveAtoms(atoms.withPositions(atoms.atoms.filter((a) => a.session_id === session.id)));
    const away = sessions.createSession("Away", { origin: "internal", parserMode: "manual" });
    await database.saveSession(away);
    await database.saveAtoms(atomTree(away.id, "Away root", [3, 3]));
    await switchTo(away.id);
    await afterFrame(); await afterFrame();
    const s0 = performance.now();
    const shown = await switchTo(session.id);
    const switchBack = (await afterFrame()) - s0;
    return JSON.stringify({ first, ...moved, drag: drag.frame, dragScript: drag.script,
             switchShown: shown - s0, switchBack, elements });
  })().catch((e) => JSON.stringify({ error: String(e && e.stack || e) }));`;

const metrics = [
  ["first", "adding to first frame", "ms"],
  ["pan", "pan, time per frame", "ms"],
  ["zoom", "wheel zoom between 0.8 and 1.44, time per step", "ms"],
  ["zoomOut", "wheel zoom between 0.8 and 0.16, time per step", "ms"],
  ["drag", "drag, time per frame (one move a frame)", "ms"],
  ["dragScript", "drag, script time per pointer move", "ms"],
  [
    "switchShown",
    "switching back to the session, to the first frame (atoms held)",
    "ms",
  ],
  [
    "switchBack",
    "switching back to the session, to the frame after it is read again",
    "ms",
  ],
  ["pss", "program memory, summed PSS", "MiB"],
  ["elements", "document elements", ""],
];

const key = (build, n) => `${build} ${n}`;
const results = new Map(
  builds.flatMap((build) =>
    sizes.map((n) => [key(build, n), { canvas: [], floor: [] }]),
  ),
);
for (let run = 0; run < runs; run++) {
  for (const n of sizes) {
    for (const build of builds) {
      const tavro = await startTavro({ binary: build });
      try {
        await tavro.scriptTimeout(600000);
        const program = programPid(tavro.driverPid);
        await tavro.waitForCards();
        let floor = {};
        if (withFloor) {
          const shape = floorBoxes(cardsOf(n));
          floor = JSON.parse(
            await tavro.execute(
              floorScript,
              [shape.boxes, shape.width, shape.height],
              600000,
            ),
          );
          if (floor.error) throw new Error(`floor page: ${floor.error}`);
          floor.pss = programPssMiB(program);
          await tavro.execute(removeFloor);
        }
        const { items } = treeShape(cardsOf(n));
        const canvas = JSON.parse(
          await tavro.execute(canvasScript, [items, heldOf(n)], 600000),
        );
        if (canvas.error) throw new Error(`canvas: ${canvas.error}`);
        canvas.pss = programPssMiB(program);
        results.get(key(build, n)).canvas.push(canvas);
        results.get(key(build, n)).floor.push(floor);
        console.error(
          `run ${run + 1}, ${build}, ${n} cards: canvas ${JSON.stringify(canvas)} floor ${JSON.stringify(floor)}`,
        );
      } catch (error) {
        // A failed sample is left out of the medians; say so and go on.
        console.error(
          `run ${run + 1}, ${build}, ${n} cards: failed: ${error.message}`,
        );
      } finally {
        await tavro.stop();
      }
    }
  }
}

const fmt = (x) =>
  x >= 100 ? x.toFixed(0) : x >= 10 ? x.toFixed(1) : x.toFixed(2);
for (const build of builds) {
  if (builds.length > 1) console.log(`\n==== ${build}`);
  const med = new Map();
  console.log(
    `runs: ${runs} (medians; ratio = canvas / floor page, same run, same web view)`,
  );
  for (const n of sizes) {
    const { canvas, floor } = results.get(key(build, n));
    console.log(`\n${n} cards (${canvas.length} runs)`);
    const row = {};
    for (const [key, label, unit] of metrics) {
      const c = median(canvas.map((r) => r[key]));
      const f = median(floor.map((r) => r[key]));
      row[key] = { c, f };
      const against = Number.isFinite(f)
        ? ` (floor ${fmt(f)} ${unit}, ratio ${(c / f).toFixed(2)})`
        : "";
      console.log(`  ${label}: ${fmt(c)} ${unit}${against}`);
    }
    med.set(n, row);
  }
  const plain = sizes.filter((n) => heldOf(n) === 0);
  const lo = med.get(
    plain.reduce((a, b) => (cardsOf(a) <= cardsOf(b) ? a : b)),
  );
  const hiSize = plain.reduce((a, b) => (cardsOf(a) >= cardsOf(b) ? a : b));
  const hi = med.get(hiSize);
  const ratio = (a, b) => (a / b).toFixed(2);
  console.log(
    `\ngoals (${hiSize} against ${plain.find((n) => med.get(n) === lo)} cards):`,
  );
  console.log(
    `  first frame: ${ratio(hi.first.c, lo.first.c)}x (goal within 2x)`,
  );
  console.log(
    `  switching back: first frame ${ratio(hi.switchShown.c, lo.switchShown.c)}x, read again ${ratio(hi.switchBack.c, lo.switchBack.c)}x (goal within 2x)`,
  );
  console.log(`  pan frame: ${ratio(hi.pan.c, lo.pan.c)}x (goal within 1.5x)`);
  console.log(
    `  zoom step (0.8 to 1.44): ${ratio(hi.zoom.c, lo.zoom.c)}x (goal within 1.5x)`,
  );
  console.log(
    `  zoom step (0.8 to 0.16): ${ratio(hi.zoomOut.c, lo.zoomOut.c)}x (goal within 1.5x)`,
  );
  for (const n of withFloor ? plain : [])
    console.log(
      `  zoom-out step at ${n} cards against the floor page: ${ratio(med.get(n).zoomOut.c, med.get(n).zoomOut.f)}x (goal within 1.2x)`,
    );
  for (const n of sizes.filter((n) => heldOf(n) > 0)) {
    const alone = med.get(
      sizes.find((m) => heldOf(m) === 0 && cardsOf(m) === cardsOf(n)),
    );
    if (!alone) continue;
    const held = med.get(n);
    console.log(
      `  ${n}: first frame ${ratio(held.first.c, alone.first.c)}x the session alone, switching back ${ratio(held.switchBack.c, alone.switchBack.c)}x (goal within 1.1x)`,
    );
  }
}
