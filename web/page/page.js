// The program's windows, live: the state comes as Server-Sent Events; each
// window fetches its newest picture when the state says there is a newer one
// (never more than one fetch at a time, so nothing queues); drags, sliders and
// keys go back as small POSTs, in order, with pointer moves merged while one is
// on its way.
"use strict";

const windowsById = new Map();
let page = 0;
let outbox = [];
let sending = false;

function send(message) {
  const last = outbox[outbox.length - 1];
  if (message.kind === "move" && last && last.kind === "move" && last.window === message.window) {
    outbox[outbox.length - 1] = message;
  } else {
    outbox.push(message);
  }
  pump();
}

async function pump() {
  if (sending || page === 0) return;
  sending = true;
  while (outbox.length > 0) {
    const message = Object.assign({ page }, outbox.shift());
    try {
      await fetch("/input", { method: "POST", headers: { "Content-Type": "application/json" },
                              body: JSON.stringify(message) });
    } catch (error) {
      // The program has gone; the state stream says so.
    }
  }
  sending = false;
}

// Where a pointer is on the picture, in the picture's own pixels, however the page scales it.
function picturePoint(img, event) {
  const box = img.getBoundingClientRect();
  const sx = img.naturalWidth / (box.width || 1);
  const sy = img.naturalHeight / (box.height || 1);
  return { x: Math.round((event.clientX - box.left) * sx), y: Math.round((event.clientY - box.top) * sy) };
}

function followDrags(view) {
  const img = view.img;
  let drag = null;  // { id, x, y }
  const end = (event, useLast) => {
    if (!drag || event.pointerId !== drag.id) return;
    const point = useLast ? drag : picturePoint(img, event);
    send({ kind: "up", window: view.name, x: point.x, y: point.y });
    drag = null;
    img.dataset.dragging = "false";
  };
  img.addEventListener("pointerdown", (event) => {
    if (event.button !== 0 || drag) return;
    event.preventDefault();
    img.setPointerCapture(event.pointerId);
    const point = picturePoint(img, event);
    drag = { id: event.pointerId, x: point.x, y: point.y };
    img.dataset.dragging = "true";
    send({ kind: "down", window: view.name, x: point.x, y: point.y });
  });
  img.addEventListener("pointermove", (event) => {
    if (!drag || event.pointerId !== drag.id) return;
    event.preventDefault();
    const point = picturePoint(img, event);
    drag.x = point.x;
    drag.y = point.y;
    send({ kind: "move", window: view.name, x: point.x, y: point.y });
  });
  img.addEventListener("pointerup", (event) => end(event, false));
  // The browser took the pointer (a scroll, a call, a gesture): released where it last was.
  img.addEventListener("pointercancel", (event) => end(event, true));
  img.addEventListener("lostpointercapture", (event) => end(event, true));
  img.addEventListener("contextmenu", (event) => event.preventDefault());
  img.addEventListener("dragstart", (event) => event.preventDefault());
}

function loadNewest(view) {
  if (view.loading || view.wanted <= view.shown) return;
  view.loading = true;
  const sequence = view.wanted;
  const next = new Image();
  next.onload = () => {
    view.img.src = next.src;
    view.shown = sequence;
    view.img.dataset.shown = String(sequence);
    view.img.dataset.width = String(next.naturalWidth);
    view.img.dataset.height = String(next.naturalHeight);
    view.loading = false;
    loadNewest(view);
  };
  next.onerror = () => { view.loading = false; };
  next.src = "/picture?window=" + encodeURIComponent(view.name) + "&seq=" + sequence;
}

function makeWindow(name) {
  const figure = document.createElement("figure");
  figure.className = "panel";
  figure.dataset.window = name;
  const caption = document.createElement("figcaption");
  caption.textContent = name;
  const img = document.createElement("img");
  img.className = "picture";
  img.alt = name;
  img.draggable = false;
  img.dataset.shown = "0";
  img.dataset.dragging = "false";
  const sliders = document.createElement("div");
  figure.append(caption, img, sliders);
  document.getElementById("windows").append(figure);
  const view = { name, figure, img, sliders, sliderInputs: new Map(), wanted: 0, shown: 0, loading: false };
  followDrags(view);
  return view;
}

function updateSliders(view, sliders) {
  for (const slider of sliders) {
    let input = view.sliderInputs.get(slider.name);
    if (!input) {
      const label = document.createElement("label");
      label.className = "slider";
      const text = document.createElement("span");
      text.textContent = slider.name;
      input = document.createElement("input");
      input.type = "range";
      input.min = "0";
      input.setAttribute("aria-label", slider.name);
      input.dataset.trackbar = slider.name;
      const value = document.createElement("output");
      input.addEventListener("input", () => {
        value.textContent = input.value;
        send({ kind: "slider", window: view.name, name: slider.name, value: Number(input.value) });
      });
      input.addEventListener("pointerdown", () => { input.dataset.moving = "true"; });
      input.addEventListener("pointerup", () => { input.dataset.moving = "false"; });
      label.append(text, input, value);
      view.sliders.append(label);
      view.sliderInputs.set(slider.name, input);
      input.valueOutput = value;
    }
    input.max = String(slider.max);
    // A change made elsewhere shows here too, unless this slider is being moved right now.
    if (input.dataset.moving !== "true") {
      input.value = String(slider.value);
      input.valueOutput.textContent = String(slider.value);
    }
  }
}

function updateStatus(lines) {
  const list = document.getElementById("status");
  list.replaceChildren();
  for (const line of lines) {
    const term = document.createElement("dt");
    term.textContent = line.name;
    const value = document.createElement("dd");
    value.textContent = line.value;
    value.dataset.status = line.name;
    list.append(term, value);
  }
}

function applyState(state) {
  page = state.page;
  document.body.dataset.page = String(page);
  for (const window of state.windows) {
    let view = windowsById.get(window.name);
    if (!view) {
      view = makeWindow(window.name);
      windowsById.set(window.name, view);
    }
    view.wanted = window.sequence;
    updateSliders(view, window.sliders);
    loadNewest(view);
  }
  updateStatus(state.status);
  pump();
}

// HighGUI's key codes: the character's code, Esc 27, Enter 13, Backspace 8, Tab 9.
const namedKeys = { Escape: 27, Enter: 13, Backspace: 8, Tab: 9, Delete: 127 };
document.addEventListener("keydown", (event) => {
  if (event.target instanceof HTMLInputElement && event.key !== "Escape") return;  // a slider's own keys
  const code = namedKeys[event.key] ?? (event.key.length === 1 ? event.key.codePointAt(0) : undefined);
  if (code === undefined || event.ctrlKey || event.metaKey || event.altKey) return;
  event.preventDefault();
  send({ kind: "key", key: code });
});

document.getElementById("end").addEventListener("click", () => send({ kind: "end" }));

const events = new EventSource("/events");
events.addEventListener("state", (event) => {
  document.body.dataset.connected = "true";
  document.getElementById("connection").textContent = "live";
  applyState(JSON.parse(event.data));
});
events.addEventListener("error", () => {
  document.body.dataset.connected = "false";
  document.getElementById("connection").textContent = "not connected";
});
