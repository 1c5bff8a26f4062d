// The task editor's page. The model is the manifest as the server sends it
// (GET /api/manifest); every change goes through change(), which keeps the
// undo history, and the chosen task is drawn by the server as the station
// draws it (POST /api/task), with its faults as the builder names them.

const kScreenWidth = 640;
const kHeights = [200, 350, 480];
const kGlyphRows = [8, 14, 16];
const kRecordLimit = 65535;
const kMostPictureBytes = 20 << 20;

const $ = (id) => document.getElementById(id);
let words = {};
const t = (english) => words[english] || english;
let cp866 = new Set();

const state = {
  model: null,
  version: 0,
  results: "",
  selected: 0,          // the task shown
  item: null,           // {kind: "region"|"text"|"image", index}
  tool: "region",
  dirty: false,
  views: [],            // per task: the server's view of it, or null
  viewKeys: [],         // per task: the JSON the view was made of
};
// The state, for a test driving the page to read.
window.editorState = state;
const undoStack = [];
const redoStack = [];

// ---- the server ---------------------------------------------------------

async function api(method, path, body, type = "application/json") {
  const response = await fetch(path, {
    method,
    headers: body === undefined ? {} : {"Content-Type": type},
    body: body === undefined ? undefined : (type === "application/json" ? JSON.stringify(body) : body),
  });
  const text = await response.text();
  let data = null;
  try { data = JSON.parse(text); } catch { data = {error: text.trim()}; }
  return {status: response.status, data};
}

function status(text, fault = false) {
  const line = $("status");
  line.textContent = text;
  line.classList.toggle("fault", fault);
}

// ---- the model ----------------------------------------------------------

const task = () => state.model.tasks[state.selected];
const height = (t_ = task()) => kHeights[t_.mode] || 350;

function newTask() {
  return {mode: 1, palette: [], images: [], regions: [], correct: 0, texts: []};
}

function snapshot() {
  return JSON.stringify({model: state.model, selected: state.selected});
}

function restore(text) {
  const saved = JSON.parse(text);
  state.model = saved.model;
  state.selected = Math.min(saved.selected, state.model.tasks.length - 1);
  state.item = null;
  state.dirty = true;
  refresh();
}

// Every change: the state before it goes on the undo stack.
// A change typed into a field of the side panel keeps that panel as it
// stands (`props: false`), so the field keeps its focus.
function change(mutate, {record = true, props = true} = {}) {
  if (record) {
    undoStack.push(snapshot());
    redoStack.length = 0;
  }
  mutate();
  state.dirty = true;
  refresh({props});
}

function undo() {
  if (!undoStack.length) return;
  redoStack.push(snapshot());
  restore(undoStack.pop());
}

function redo() {
  if (!redoStack.length) return;
  undoStack.push(snapshot());
  restore(redoStack.pop());
}

// ---- drawing the task ---------------------------------------------------

let viewInFlight = null;
let viewAgain = false;

// The chosen task's view, asked again once the one under way is back.
async function requestView() {
  if (viewInFlight) { viewAgain = true; return; }
  const k = state.selected;
  const key = JSON.stringify(task());
  if (state.viewKeys[k] === key) { showView(); return; }
  viewInFlight = api("POST", "/api/task", {format: state.model.format, task: task()});
  const {status: code, data} = await viewInFlight;
  viewInFlight = null;
  if (code === 200 && state.model.tasks[k] && JSON.stringify(state.model.tasks[k]) === key) {
    state.views[k] = data;
    state.viewKeys[k] = key;
    updateListEntry(k);
  } else if (code !== 200) {
    status(data.error || String(code), true);
  }
  if (viewAgain || JSON.stringify(task()) !== key) {
    viewAgain = false;
    requestView();
    return;
  }
  showView();
}

// The views of every task, a few at a time, for the list's pictures and marks.
async function viewAll() {
  const order = state.model.tasks.map((_, k) => k);
  const worker = async () => {
    while (order.length) {
      const k = order.shift();
      const t_ = state.model.tasks[k];
      if (!t_) continue;
      const key = JSON.stringify(t_);
      if (state.viewKeys[k] === key) continue;
      const {status: code, data} = await api("POST", "/api/task", {format: state.model.format, task: t_});
      if (code === 200 && state.model.tasks[k] && JSON.stringify(state.model.tasks[k]) === key) {
        state.views[k] = data;
        state.viewKeys[k] = key;
        updateListEntry(k);
        if (k === state.selected) showView();
      }
    }
  };
  await Promise.all([worker(), worker(), worker(), worker()]);
}

function showView() {
  const view = state.views[state.selected];
  const viewFresh = view && state.viewKeys[state.selected] === JSON.stringify(task());
  const picture = $("picture");
  if (view && view.picture) {
    if (picture.getAttribute("src") !== view.picture) picture.src = view.picture;
  } else {
    picture.removeAttribute("src");
  }
  picture.dataset.fresh = viewFresh ? "1" : "0";
  const faults = $("faults");
  faults.replaceChildren();
  if (view) {
    for (const fault of view.faults) faults.append(element("li", {}, fault));
    if (!view.faults.length) faults.append(element("li", {class: "ok"}, t("No faults: the task builds.")));
    $("bytes").textContent = `${view.bytes} ${t("bytes of 65535")}` +
        (view.bytes > kRecordLimit ? ` (+${view.bytes - kRecordLimit})` : "");
  }
  drawPalette();
  drawOverlay();
}

// ---- elements -----------------------------------------------------------

function element(name, attributes = {}, ...children) {
  const node = document.createElement(name);
  for (const [key, value] of Object.entries(attributes)) {
    if (key.startsWith("on")) node.addEventListener(key.slice(2), value);
    else if (value === true) node.setAttribute(key, "");
    else if (value !== false && value !== undefined) node.setAttribute(key, value);
  }
  node.append(...children);
  return node;
}

function svg(name, attributes = {}) {
  const node = document.createElementNS("http://www.w3.org/2000/svg", name);
  for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, value);
  return node;
}

// ---- the task list ------------------------------------------------------

function taskSummary(k) {
  const t_ = state.model.tasks[k];
  const mode = `640×${kHeights[t_.mode] || "?"}`;
  return `${mode} · ${t_.regions.length} ${t("regions")}`;
}

function updateListEntry(k) {
  const item = $("tasks").children[k];
  if (!item) return;
  const view = state.views[k];
  const img = item.querySelector("img");
  if (view && view.picture) img.src = view.picture;
  const fresh = view && state.viewKeys[k] === JSON.stringify(state.model.tasks[k]);
  item.querySelector(".fault-mark").textContent = fresh && view.faults.length ? "⚠" : "";
  item.querySelector(".fault-mark").title = fresh ? view.faults.join("\n") : "";
  item.classList.toggle("faulty", Boolean(fresh && view.faults.length));
  item.querySelector("small").textContent = taskSummary(k);
}

let draggedTask = -1;

function drawList() {
  const list = $("tasks");
  list.replaceChildren();
  state.model.tasks.forEach((_, k) => {
    const item = element("li", {
      draggable: "true", tabindex: "0", "data-task": k,
      class: k === state.selected ? "selected" : "",
      onclick: () => selectTask(k),
      onkeydown: (e) => listKey(e, k),
      ondragstart: (e) => { draggedTask = k; e.dataTransfer.effectAllowed = "move"; e.dataTransfer.setData("text/plain", String(k)); },
      ondragover: (e) => { if (draggedTask >= 0) { e.preventDefault(); item.classList.add("drop-before"); } },
      ondragleave: () => item.classList.remove("drop-before"),
      ondrop: (e) => { e.preventDefault(); item.classList.remove("drop-before"); moveTask(draggedTask, k); draggedTask = -1; },
      ondragend: () => { draggedTask = -1; },
    },
    element("img", {alt: ""}),
    element("div", {}, element("b", {}, `${t("task")} ${k}`), " ",
            element("span", {class: "fault-mark"}), element("small")));
    list.append(item);
    updateListEntry(k);
  });
}

function selectTask(k) {
  if (k < 0 || k >= state.model.tasks.length) return;
  state.selected = k;
  state.item = null;
  refresh();
  $("tasks").children[k]?.focus();
}

// The task at `from` put where `to` stands; the others close up.
function moveTask(from, to) {
  if (from < 0 || to < 0 || from === to || to >= state.model.tasks.length) return;
  change(() => {
    const [moved] = state.model.tasks.splice(from, 1);
    state.model.tasks.splice(to, 0, moved);
    state.selected = to;
    forgetViews();
  });
  $("tasks").children[to]?.focus();
}

function forgetViews() {
  state.views = [];
  state.viewKeys = [];
}

function listKey(e, k) {
  if (e.key === "ArrowUp" || e.key === "ArrowDown") {
    e.preventDefault();
    e.stopPropagation();
    const to = e.key === "ArrowUp" ? k - 1 : k + 1;
    if (e.altKey) moveTask(k, to); else selectTask(to);
  } else if (e.key === "Delete") {
    e.preventDefault();
    e.stopPropagation();
    deleteTask();
  }
}

function deleteTask() {
  change(() => {
    state.model.tasks.splice(state.selected, 1);
    if (!state.model.tasks.length) state.model.tasks.push(newTask());
    state.selected = Math.min(state.selected, state.model.tasks.length - 1);
    state.item = null;
    forgetViews();
  });
}

// ---- the overlay: regions, texts and pictures on the screen ---------------

function screenPoint(e) {
  const box = $("overlay").getBoundingClientRect();
  return {
    x: Math.round((e.clientX - box.left) * kScreenWidth / box.width),
    y: Math.round((e.clientY - box.top) * height() / box.height),
  };
}

function imageSize(i) {
  const view = state.views[state.selected];
  const size = view && view.image_sizes && view.image_sizes[i];
  const image = task().images[i];
  return size ? {w: size[0], h: size[1]} : {w: image.width || 16, h: image.height || 16};
}

function drawOverlay() {
  const overlay = $("overlay");
  const t_ = task();
  const h = height();
  overlay.setAttribute("viewBox", `0 0 ${kScreenWidth} ${h}`);
  overlay.setAttribute("class", `tool-${state.tool}`);
  overlay.replaceChildren();
  const defs = svg("defs");
  const marker = svg("marker", {id: "arrow", viewBox: "0 0 10 10", refX: "9", refY: "5", markerWidth: "6", markerHeight: "6", orient: "auto-start-reverse"});
  marker.append(svg("path", {d: "M 0 0 L 10 5 L 0 10 z", fill: "#ff55ff"}));
  defs.append(marker);
  overlay.append(defs);
  t_.images.forEach((image, i) => {
    const size = imageSize(i);
    overlay.append(svg("rect", {
      class: "image-box" + (isItem("image", i) ? " selected" : ""),
      x: image.x, y: image.y, width: size.w, height: size.h, "data-image": i,
    }));
  });
  const rows = kGlyphRows[t_.mode] || 14;
  t_.texts.forEach((line, j) => {
    overlay.append(svg("rect", {
      class: "text-box" + (isItem("text", j) ? " selected" : ""),
      x: line.x, y: line.y + 1, width: Math.max(8, [...line.text].length * 8), height: rows, "data-text": j,
    }));
  });
  // The order the answer frame takes: any key but Enter moves it on.
  const centres = t_.regions.map((r) => ({x: r.x + r.width / 2, y: r.y + r.height / 2}));
  if (centres.length > 1) {
    centres.forEach((c, k) => {
      // Each move bends to its left, so a move back does not cover the
      // moves forward.
      const next = centres[(k + 1) % centres.length];
      const dx = next.x - c.x;
      const dy = next.y - c.y;
      const bend = 0.2;
      const via = {x: (c.x + next.x) / 2 + dy * bend, y: (c.y + next.y) / 2 - dx * bend};
      overlay.append(svg("path", {class: "order", d: `M ${c.x} ${c.y} Q ${via.x} ${via.y} ${next.x} ${next.y}`}));
    });
  }
  t_.regions.forEach((r, k) => {
    const correct = k === t_.correct;
    const selected = isItem("region", k);
    // The frame runs along the pixels x to x + width, y to y + height.
    overlay.append(svg("rect", {
      class: "region" + (correct ? " correct" : "") + (selected ? " selected" : ""),
      x: r.x, y: r.y, width: r.width + 1, height: r.height + 1, "data-region": k,
      "vector-effect": "non-scaling-stroke",
    }));
    const number = svg("text", {class: "number" + (correct ? " correct" : ""), x: r.x + 3, y: r.y + 13, "data-region": k});
    number.textContent = correct ? `${k} ✓` : String(k);
    overlay.append(number);
    if (selected) {
      overlay.append(svg("rect", {class: "handle", x: r.x + r.width - 3, y: r.y + r.height - 3, width: 7, height: 7, "data-handle": k}));
    }
  });
  const order = t_.regions.map((_, k) => k);
  $("frame-order").textContent = order.length
      ? `${t("The answer frame runs")}: ${order.join(" → ")}${order.length > 1 ? " → " + order[0] : ""}`
      : "";
}

const isItem = (kind, index) => state.item && state.item.kind === kind && state.item.index === index;

// One drag: what it began on and the model's state before it.
let drag = null;

function overlayDown(e) {
  if (e.button !== 0) return;
  $("screen").focus();
  const p = screenPoint(e);
  const target = e.target;
  const t_ = task();
  const before = snapshot();
  if (target.dataset.handle !== undefined) {
    const k = Number(target.dataset.handle);
    drag = {kind: "resize", index: k, start: p, origin: {...t_.regions[k]}, before};
  } else if (state.tool === "region" && target.dataset.region !== undefined) {
    const k = Number(target.dataset.region);
    state.item = {kind: "region", index: k};
    drag = {kind: "move-region", index: k, start: p, origin: {...t_.regions[k]}, before};
  } else if (state.tool === "region") {
    drag = {kind: "draw", start: p, before, index: -1};
  } else if (state.tool === "text" && target.dataset.text !== undefined) {
    const j = Number(target.dataset.text);
    state.item = {kind: "text", index: j};
    drag = {kind: "move-text", index: j, start: p, origin: {...t_.texts[j]}, before};
  } else if (state.tool === "text") {
    change(() => {
      t_.texts.push({x: Math.max(0, p.x), y: p.y - 1, colour: 15, text: ""});
      state.item = {kind: "text", index: t_.texts.length - 1};
    });
    document.querySelector(`#texts li:last-child input.text`)?.focus();
    return;
  } else if (state.tool === "picture" && target.dataset.image !== undefined) {
    const i = Number(target.dataset.image);
    state.item = {kind: "image", index: i};
    drag = {kind: "move-image", index: i, start: p, origin: {...t_.images[i]}, before};
  }
  if (drag) {
    $("overlay").setPointerCapture(e.pointerId);
    refresh();
  }
  e.preventDefault();
}

function overlayMove(e) {
  if (!drag) return;
  const p = screenPoint(e);
  const t_ = task();
  const dx = p.x - drag.start.x;
  const dy = p.y - drag.start.y;
  if (!drag.moved && Math.abs(dx) < 2 && Math.abs(dy) < 2) return;
  if (!drag.moved) {
    // The history gets the state before the drag, once.
    undoStack.push(drag.before);
    redoStack.length = 0;
    drag.moved = true;
    if (drag.kind === "draw") {
      t_.regions.push({x: drag.start.x, y: drag.start.y, width: 1, height: 1});
      drag.index = t_.regions.length - 1;
      state.item = {kind: "region", index: drag.index};
    }
  }
  if (drag.kind === "draw") {
    const r = t_.regions[drag.index];
    r.x = Math.min(drag.start.x, p.x);
    r.y = Math.min(drag.start.y, p.y);
    r.width = Math.max(1, Math.abs(dx));
    r.height = Math.max(1, Math.abs(dy));
  } else if (drag.kind === "resize") {
    const r = t_.regions[drag.index];
    r.width = Math.max(1, drag.origin.width + dx);
    r.height = Math.max(1, drag.origin.height + dy);
  } else {
    const list = {"move-region": t_.regions, "move-text": t_.texts, "move-image": t_.images}[drag.kind];
    const item = list[drag.index];
    item.x = drag.origin.x + dx;
    item.y = drag.origin.y + dy;
    if (drag.kind === "move-text") item.x = Math.max(0, item.x);
  }
  state.dirty = true;
  drawOverlay();
  if (drag.kind === "move-image" || drag.kind === "move-text") requestView();
}

function overlayUp() {
  if (!drag) return;
  const moved = drag.moved;
  drag = null;
  if (moved) refresh();
}

// Arrows move the chosen item (Shift: 8 pixels), Alt+arrows size a region.
function screenKey(e) {
  if (!state.item) return false;
  const t_ = task();
  const step = e.shiftKey ? 8 : 1;
  const moves = {ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step]};
  const list = {region: t_.regions, text: t_.texts, image: t_.images}[state.item.kind];
  const item = list[state.item.index];
  if (!item) return false;
  if (moves[e.key]) {
    const [dx, dy] = moves[e.key];
    change(() => {
      if (e.altKey && state.item.kind === "region") {
        item.width = Math.max(1, item.width + dx);
        item.height = Math.max(1, item.height + dy);
      } else {
        item.x += dx;
        item.y += dy;
      }
    });
    return true;
  }
  if (e.key === "Delete" || e.key === "Backspace") {
    deleteItem(state.item.kind, state.item.index);
    return true;
  }
  if ((e.key === "c" || e.key === "C" || e.key === "с" || e.key === "С") && state.item.kind === "region") {
    markCorrect(state.item.index);
    return true;
  }
  return false;
}

function markCorrect(k) {
  change(() => { task().correct = k; });
}

function deleteItem(kind, index) {
  change(() => {
    const t_ = task();
    const list = {region: t_.regions, text: t_.texts, image: t_.images}[kind];
    list.splice(index, 1);
    if (kind === "region") {
      if (t_.correct > index) t_.correct -= 1;
      else if (t_.correct === index) t_.correct = 0;
    }
    state.item = null;
  });
}

// ---- the side panel -----------------------------------------------------

function numberInput(value, onchange, attributes = {}) {
  return element("input", {type: "number", value: String(value), ...attributes,
    onchange: (e) => { const n = parseInt(e.target.value, 10); if (Number.isFinite(n)) onchange(n); }});
}

function drawPalette() {
  const palette = $("palette");
  const view = state.views[state.selected];
  const shown = (view && view.colours) || [];
  const entries = task().palette;
  if (palette.children.length !== 16) {
    palette.replaceChildren();
    for (let k = 0; k < 16; ++k) {
      const input = element("input", {type: "color", "data-index": k, title: String(k),
        onchange: (e) => setPalette(k, e.target.value.toUpperCase())});
      palette.append(element("label", {}, `${k}`, input, element("span", {class: "shown"})));
    }
  }
  [...palette.children].forEach((label, k) => {
    const input = label.querySelector("input");
    const asked = entries[k] && entries[k].startsWith("#") ? entries[k] : shown[k];
    if (asked && document.activeElement !== input) input.value = asked.toLowerCase();
    // The adapter colour the entry is shown as, beside what was asked.
    const swatch = label.querySelector(".shown");
    swatch.style.background = shown[k] || "transparent";
    swatch.title = shown[k] || "";
  });
}

const kColourTolerance = 48;  // RGB levels the build takes between a colour and the one shown

// A chosen colour as the entry: itself when the mode shows a colour near
// enough (the build snaps it), else the adapter value nearest to it, so a
// chosen colour is never a fault.
function paletteEntry(colour) {
  const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  const asked = rgb(colour);
  let best = 0;
  let distance = Infinity;
  (state.adapterColours[task().mode] || []).forEach((shown, value) => {
    const d = Math.hypot(...rgb(shown).map((c, i) => c - asked[i]));
    if (d < distance) { distance = d; best = value; }
  });
  return distance <= kColourTolerance ? colour : String(best);
}

function setPalette(k, colour) {
  change(() => {
    const entries = task().palette;
    while (entries.length < k) entries.push("default");
    entries[k] = paletteEntry(colour);
  });
}

function noteOfText(text) {
  const missing = [...new Set([...text].filter((c) => !cp866.has(c)))];
  return missing.length ? `${t("These characters have no code page 866 byte:")} ${missing.join(" ")}` : "";
}

function drawProps() {
  const t_ = task();
  $("mode").value = String(t_.mode);
  const images = $("images");
  images.replaceChildren();
  t_.images.forEach((image, i) => {
    const colours = element("select", {onchange: (e) => change(() => { image.colours = e.target.value; })},
      ...["nearest", "dither", "exact"].map((c) => element("option", {value: c}, t(c))));
    colours.value = image.colours || (state.model.format >= 2 ? "nearest" : "exact");
    images.append(element("li", {class: isItem("image", i) ? "selected" : "", onclick: () => selectItem("image", i)},
      element("span", {class: "name"}, image.file),
      "x", numberInput(image.x, (n) => change(() => { image.x = n; })),
      "y", numberInput(image.y, (n) => change(() => { image.y = n; })),
      element("label", {}, t("Colours"), " ", colours),
      element("label", {}, element("input", {type: "checkbox", checked: Boolean(image.scale),
        onchange: (e) => change(() => { if (e.target.checked) image.scale = "fit"; else delete image.scale; })}), " ", t("fit to the screen")),
      element("button", {onclick: (e) => { e.stopPropagation(); deleteItem("image", i); }}, t("Delete"))));
  });
  const regions = $("regions");
  regions.replaceChildren();
  t_.regions.forEach((r, k) => {
    const correct = k === t_.correct;
    regions.append(element("li", {class: (isItem("region", k) ? "selected " : "") + (correct ? "correct" : ""),
      "data-region": k, onclick: () => selectItem("region", k)},
      element("b", {}, String(k)),
      "x", numberInput(r.x, (n) => change(() => { r.x = n; })),
      "y", numberInput(r.y, (n) => change(() => { r.y = n; })),
      "w", numberInput(r.width, (n) => change(() => { r.width = n; }), {min: 1}),
      "h", numberInput(r.height, (n) => change(() => { r.height = n; }), {min: 1}),
      element("label", {}, element("input", {type: "radio", name: "correct", checked: correct, class: "correct",
        onchange: () => markCorrect(k)}), " ", t("correct")),
      element("button", {onclick: (e) => { e.stopPropagation(); deleteItem("region", k); }}, t("Delete"))));
  });
  const texts = $("texts");
  texts.replaceChildren();
  t_.texts.forEach((line, j) => {
    const note = element("span", {class: "note"}, noteOfText(line.text));
    let typing = false;
    const input = element("input", {class: "text", value: line.text, lang: "ru",
      onfocus: () => { typing = false; state.item = {kind: "text", index: j}; drawOverlay(); },
      oninput: (e) => {
        // One undo step for what is typed in one go.
        change(() => { line.text = e.target.value; }, {record: !typing, props: false});
        typing = true;
        note.textContent = noteOfText(line.text);
      }});
    const colour = element("select", {onchange: (e) => change(() => { line.colour = Number(e.target.value); })},
      ...Array.from({length: 16}, (_, c) => element("option", {value: String(c)}, String(c))));
    colour.value = String(line.colour ?? 15);
    const view = state.views[state.selected];
    [...colour.options].forEach((option, c) => {
      if (view && view.colours) option.style.background = view.colours[c];
    });
    texts.append(element("li", {class: isItem("text", j) ? "selected" : "", onclick: () => selectItem("text", j)},
      input, note,
      "x", numberInput(line.x, (n) => change(() => { line.x = n; }), {min: 0}),
      "y", numberInput(line.y, (n) => change(() => { line.y = n; })),
      element("label", {}, t("colour"), " ", colour),
      element("label", {}, element("input", {type: "checkbox", checked: Boolean(line.slant),
        onchange: (e) => change(() => { line.slant = e.target.checked; })}), " ", t("slant")),
      element("button", {onclick: (e) => { e.stopPropagation(); deleteItem("text", j); }}, t("Delete"))));
  });
}

function selectItem(kind, index) {
  if (isItem(kind, index)) return;
  state.item = {kind, index};
  // Only the marks change; the lists keep their inputs (and focus).
  for (const [list, k] of [["images", "image"], ["regions", "region"], ["texts", "text"]]) {
    [...$(list).children].forEach((li, i) => li.classList.toggle("selected", k === kind && i === index));
  }
  drawOverlay();
}

// ---- pictures -----------------------------------------------------------

async function addPicture(file) {
  if (!file) return;
  if (file.size > kMostPictureBytes) {
    status(t("The picture is larger than 20 MiB."), true);
    return;
  }
  const {status: code, data} = await api("POST", "/api/picture", file, file.type || "application/octet-stream");
  if (code !== 200) {
    status(data.error || String(code), true);
    return;
  }
  change(() => {
    const t_ = task();
    const image = {file: data.file, x: 0, y: 0, width: data.width, height: data.height};
    // A manifest without format = 2 checks colours exactly; a new picture
    // may come in any colours all the same.
    if (state.model.format < 2) image.colours = "nearest";
    t_.images.push(image);
    state.item = {kind: "image", index: t_.images.length - 1};
  });
  status(`${data.file}: ${data.width} × ${data.height}`);
}

// ---- save and try -------------------------------------------------------

// The model as the manifest holds it: the page's own notes left out.
function manifestModel() {
  const model = JSON.parse(JSON.stringify(state.model));
  for (const t_ of model.tasks) for (const image of t_.images) { delete image.width; delete image.height; }
  return model;
}

async function save() {
  if (state.results && !confirm(t("Results files exist beside the library. Reordered or deleted tasks get new numbers; the previous library is kept under a name of its own. Save?"))) return;
  let answer = await api("POST", "/api/save", {version: state.version, model: manifestModel()});
  if (answer.status === 409) {
    if (!confirm(`${answer.data.conflict}. ${t("Save anyway, over the other version?")}`)) return;
    answer = await api("POST", "/api/save", {version: state.version, model: manifestModel(), overwrite: true});
  }
  const data = answer.data;
  if (answer.status !== 200) {
    status(data.error || data.conflict || String(answer.status), true);
    return;
  }
  state.version = data.version;
  state.dirty = false;
  let text = data.built ? `${t("Saved and built")} ${data.library}.` : t("Saved, not built: the manifest has faults.");
  if (data.kept_library) text += ` ${t("The previous library is kept as")} ${data.kept_library}.`;
  status(text, !data.built);
  document.title = t("Task editor");
}

async function tryTask() {
  const {status: code, data} = await api("POST", "/api/try", {format: state.model.format, task: manifestModel().tasks[state.selected]});
  if (code === 200) state.trial = data.folder;
  status(code === 200 ? t("The station is started with this task.") : (data.error || String(code)), code !== 200);
}

// ---- the whole page -----------------------------------------------------

function refresh({props = true} = {}) {
  drawList();
  if (props) drawProps();
  showView();
  requestView();
  $("undo").disabled = !undoStack.length;
  $("redo").disabled = !redoStack.length;
  document.title = (state.dirty ? "• " : "") + t("Task editor");
}

function globalKey(e) {
  const inField = ["INPUT", "SELECT", "TEXTAREA"].includes(document.activeElement?.tagName);
  const ctrl = e.ctrlKey || e.metaKey;
  if (ctrl && (e.key === "z" || e.key === "Z" || e.key === "я" || e.key === "Я")) {
    if (inField && document.activeElement.type === "text") return;  // the field's own undo
    e.preventDefault();
    if (e.shiftKey) redo(); else undo();
  } else if (ctrl && (e.key === "y" || e.key === "н")) {
    e.preventDefault();
    redo();
  } else if (ctrl && (e.key === "s" || e.key === "ы")) {
    e.preventDefault();
    save();
  } else if (!inField && !ctrl && screenKey(e)) {
    e.preventDefault();
  }
}

async function start() {
  const [texts, manifest] = await Promise.all([api("GET", "/api/texts"), api("GET", "/api/manifest")]);
  if (texts.status === 200) {
    words = texts.data;
    state.words = words;
    cp866 = new Set([...(words.cp866 || "")]);
  }
  if (manifest.status !== 200) {
    status(manifest.data.error || String(manifest.status), true);
    return;
  }
  document.documentElement.lang = t("Task editor") === "Task editor" ? "en" : "ru";
  for (const node of document.querySelectorAll("[data-t]")) node.textContent = t(node.dataset.t);
  state.model = manifest.data.model;
  state.version = manifest.data.version;
  state.results = manifest.data.results;
  state.adapterColours = manifest.data.adapter_colours;
  if (!state.model.tasks.length) state.model.tasks.push(newTask());
  $("folder").textContent = manifest.data.folder;

  $("undo").onclick = undo;
  $("redo").onclick = redo;
  $("save").onclick = save;
  $("try").onclick = tryTask;
  $("task-add").onclick = () => change(() => {
    state.model.tasks.splice(state.selected + 1, 0, newTask());
    state.selected += 1;
    state.item = null;
    forgetViews();
  });
  $("task-duplicate").onclick = () => change(() => {
    state.model.tasks.splice(state.selected + 1, 0, JSON.parse(JSON.stringify(task())));
    state.selected += 1;
    forgetViews();
  });
  $("task-delete").onclick = deleteTask;
  $("task-up").onclick = () => moveTask(state.selected, state.selected - 1);
  $("task-down").onclick = () => moveTask(state.selected, state.selected + 1);
  $("mode").onchange = (e) => change(() => { task().mode = Number(e.target.value); });
  $("picture-add").onclick = () => $("picture-file").click();
  $("picture-file").onchange = (e) => { addPicture(e.target.files[0]); e.target.value = ""; };
  $("text-add").onclick = () => document.querySelector("input[name=tool][value=text]").click();
  const hints = {
    region: "Drag on the picture to draw a region.",
    text: "Click on the picture where a text line stands; drag a line to move it.",
    picture: "Drag a picture to move it.",
  };
  for (const radio of document.querySelectorAll("input[name=tool]")) {
    radio.onchange = () => {
      state.tool = radio.value;
      state.item = null;
      $("hint").textContent = t(hints[radio.value]);
      drawOverlay();
    };
  }
  const overlay = $("overlay");
  overlay.addEventListener("pointerdown", overlayDown);
  overlay.addEventListener("pointermove", overlayMove);
  overlay.addEventListener("pointerup", overlayUp);
  overlay.addEventListener("pointercancel", overlayUp);
  const screen = $("screen");
  screen.addEventListener("dragover", (e) => {
    if (e.dataTransfer.types.includes("Files")) { e.preventDefault(); screen.classList.add("drop"); }
  });
  screen.addEventListener("dragleave", () => screen.classList.remove("drop"));
  screen.addEventListener("drop", (e) => {
    e.preventDefault();
    screen.classList.remove("drop");
    addPicture(e.dataTransfer.files[0]);
  });
  document.addEventListener("keydown", globalKey);
  window.addEventListener("beforeunload", (e) => { if (state.dirty) e.preventDefault(); });
  refresh();
  viewAll();
}

start();
