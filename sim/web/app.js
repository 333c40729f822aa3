// robot_sim's page: asks /state.json for the simulator's state about twelve
// times a second and draws it (the room from above, the words, the plot); the
// buttons and keys send controls to /control with the run's token.
"use strict";

const POLL_MS = 80;            // one state request per 80 ms: about 12 updates a second
const WORD_NAMES = { pz: "stop", pf: "forward", pb: "back", pl: "left", pr: "right" };
const ROBOT_FOV_REACH = 20;    // metres: the field of view is drawn out to the walls
const NEAR_MARGIN = 1.0;       // metres around the robot and targets in the close-up map
const PLOT = { left: 40, top: 10, width: 550, height: 200, seconds: 30, minRange: 40 };
const SVG = "http://www.w3.org/2000/svg";

const token = document.querySelector('meta[name="control-token"]').content;
const $ = (id) => document.getElementById(id);
let zoomed = false;
let latest = null;
let updates = 0;

function svg(name, attributes) {
  const element = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, value);
  return element;
}

// World coordinates: x to the right of the start pose, y ahead, metres; the map
// group flips y so that ahead is up. Headings are degrees clockwise from +y.
function ahead(heading, reach) {
  const radians = (heading * Math.PI) / 180;
  return [Math.sin(radians) * reach, Math.cos(radians) * reach];
}

function drawGrid(radius) {
  const grid = $("grid");
  if (grid.childElementCount > 0) return;
  for (let m = -Math.floor(radius); m <= radius; m += 1) {
    const half = Math.sqrt(radius * radius - m * m);
    grid.append(svg("line", { x1: m, y1: -half, x2: m, y2: half }), svg("line", { x1: -half, y1: m, x2: half, y2: m }));
  }
}

function drawTargets(targets) {
  const group = $("targets");
  group.replaceChildren();
  targets.forEach((target, index) => {
    const g = svg("g", { class: `target ${target.kind}`, "data-kind": target.kind, "data-index": index,
                         "data-x": target.x, "data-y": target.y });
    // Drawn a little larger than life where it is small, so it stays visible on the whole-room map.
    const size = Math.max(target.width, 0.35);
    if (target.kind === "ball") {
      g.append(svg("circle", { cx: target.x, cy: target.y, r: size / 2 }));
    } else {
      g.append(svg("rect", { x: target.x - size / 2, y: target.y - 0.06, width: size, height: 0.12 }));
    }
    group.append(g);
  });
}

function drawRobot(state) {
  const { x, y, heading } = state.pose;
  const robot = $("robot");
  robot.setAttribute("transform", `translate(${x} ${y}) rotate(${-heading})`);
  robot.dataset.x = x;
  robot.dataset.y = y;
  robot.dataset.heading = heading;

  const half = state.camera.fov / 2;
  const fan = [[x, y]];
  for (let a = heading - half; a <= heading + half + 1e-9; a += state.camera.fov / 12) {
    const [dx, dy] = ahead(a, ROBOT_FOV_REACH);
    fan.push([x + dx, y + dy]);
  }
  $("fov").setAttribute("points", fan.map((p) => p.join(",")).join(" "));

  const track = $("track");
  track.setAttribute("points", state.track.map((p) => p.join(",")).join(" "));
  track.dataset.points = state.track.length;
}

function setMapView(state) {
  const radius = state.room.radius;
  let box = [-radius - 0.5, -radius - 0.5, 2 * radius + 1, 2 * radius + 1];
  if (zoomed) {
    const xs = [state.pose.x, ...state.targets.map((t) => t.x)];
    const ys = [state.pose.y, ...state.targets.map((t) => t.y)];
    const side = Math.max(Math.max(...xs) - Math.min(...xs), Math.max(...ys) - Math.min(...ys)) + 2 * NEAR_MARGIN;
    const cx = (Math.max(...xs) + Math.min(...xs)) / 2;
    const cy = (Math.max(...ys) + Math.min(...ys)) / 2;
    box = [cx - side / 2, -cy - side / 2, side, side];  // the map is flipped: its y is -world y
  }
  $("map").setAttribute("viewBox", box.join(" "));
  $("zoom").textContent = zoomed ? "close-up" : "whole room";
}

function drawPlot(state) {
  const now = state.t;
  const points = state.history.filter((p) => p[1] !== null);
  let range = PLOT.minRange;
  for (const [, offset, width] of points) range = Math.max(range, Math.abs(offset) * 1.1, width * 1.1);
  const toX = (t) => PLOT.left + ((t - (now - PLOT.seconds)) / PLOT.seconds) * PLOT.width;
  const toY = (v) => PLOT.top + PLOT.height / 2 - (v / range) * (PLOT.height / 2);

  const line = (id, column) => {
    const element = $(id);
    element.setAttribute("points", points.map((p) => `${toX(p[0]).toFixed(1)},${toY(p[column]).toFixed(1)}`).join(" "));
    element.dataset.points = points.length;
  };
  line("offset-line", 1);
  line("width-line", 2);

  const band = $("dead-band");
  band.setAttribute("y", toY(state.deadBand));
  band.setAttribute("height", toY(-state.deadBand) - toY(state.deadBand));
  $("band").textContent = state.deadBand;

  const labels = $("plot-labels");
  labels.replaceChildren();
  for (const value of [range, range / 2, 0, -range / 2, -range]) {
    const text = svg("text", { x: PLOT.left - 4, y: toY(value) + 4, "text-anchor": "end", class: "plot-label" });
    text.textContent = Math.round(value);
    labels.append(text);
  }
  for (const ago of [30, 20, 10, 0]) {
    const text = svg("text", { x: toX(now - ago), y: PLOT.top + PLOT.height + 16, "text-anchor": "middle",
                               class: "plot-label" });
    text.textContent = ago === 0 ? "now" : `-${ago} s`;
    labels.append(text);
  }
  const target = state.target;
  $("offset-now").textContent = target.visible ? target.offset.toFixed(1) : "out of sight";
  $("width-now").textContent = target.visible ? target.width.toFixed(1) : "–";
}

function drawWords(state) {
  const words = state.words;
  for (const [word, count] of Object.entries(words.counts)) {
    const cell = document.querySelector(`#counts td[data-word="${word}"]`);
    if (cell) cell.textContent = count;
  }
  $("garbage").textContent = words.garbage;
  $("total").textContent = words.total;
  const list = $("words");
  list.dataset.total = words.total;
  list.replaceChildren(...words.recent.slice().reverse().map((heard) => {
    const item = document.createElement("li");
    item.dataset.word = heard.word;
    const name = document.createElement("span");
    name.textContent = `${heard.word} ${WORD_NAMES[heard.word] || ""}`;
    const time = document.createElement("time");
    time.textContent = `${heard.t.toFixed(2)} s`;
    item.append(name, time);
    return item;
  }));
}

function show(state) {
  latest = state;
  document.body.dataset.source = state.source;
  document.body.classList.toggle("video", state.source === "video");
  $("source").textContent = state.source === "video" ? "recording" : "simulated room";
  const controller = $("controller");
  controller.dataset.connected = state.controller.connected;
  controller.textContent = state.controller.connected ? `controller ${state.controller.peer}` : "no controller";
  $("clock").textContent = `${state.t.toFixed(1)} s`;
  drawWords(state);
  if (state.source === "room") {
    drawGrid(state.room.radius);
    $("wall").setAttribute("r", state.room.radius);
    $("wall-clip").setAttribute("r", state.room.radius);
    drawTargets(state.targets);
    drawRobot(state);
    setMapView(state);
    drawPlot(state);
  }
  document.body.dataset.updates = ++updates;
}

async function poll() {
  const started = performance.now();
  try {
    const response = await fetch("/state.json", { cache: "no-store" });
    if (response.ok) show(await response.json());
  } catch (error) {
    $("source").textContent = "simulator not answering";
  }
  setTimeout(poll, Math.max(0, POLL_MS - (performance.now() - started)));
}

async function control(action) {
  const status = $("control-status");
  try {
    const response = await fetch("/control", {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Control-Token": token },
      body: JSON.stringify({ action }),
    });
    status.textContent = response.ok ? `${action}: done` : `${action}: ${(await response.text()).trim()}`;
    if (response.ok) show(await response.json());
  } catch (error) {
    status.textContent = `${action}: simulator not answering`;
  }
}

const KEYS = { ArrowLeft: "turn-left", ArrowRight: "turn-right", a: "target-left", d: "target-right", r: "reset" };

document.addEventListener("keydown", (event) => {
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  if (key === "z") {
    zoomed = !zoomed;
    if (latest && latest.source === "room") setMapView(latest);
  } else if (KEYS[key] && document.body.dataset.source === "room") {
    event.preventDefault();
    control(KEYS[key]);
  }
});

for (const button of document.querySelectorAll("button[data-action]")) {
  button.addEventListener("click", () => control(button.dataset.action));
}
// A simulator that was restarted: ask for the stream again, a second later.
$("camera").addEventListener("error", () => {
  setTimeout(() => { $("camera").src = `/mjpg/video.mjpg?retry=${Date.now()}`; }, 1000);
});
$("zoom").addEventListener("click", () => {
  zoomed = !zoomed;
  if (latest && latest.source === "room") setMapView(latest);
});

poll();
