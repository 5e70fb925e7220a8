// The live page: the state arrives as server-sent events from /api/events
// (or, when they cannot be had, by polling /api/state); every control acts
// through the JSON API that scripts use too (docs/web.md).
"use strict";

const byId = (id) => document.getElementById(id);
let shownFrames = -1;
let shownMode = "";
let partIds = "";
let serialPorts = "";
let windowUs = 20000;
const memoryChanges = {};

function post(path, body) {
  return fetch(path, {method: "POST", headers: {"Content-Type": "application/json"}, body: JSON.stringify(body)})
    .then((res) => res.json().then((answer) => {
      if (!res.ok) {
        byId("status").textContent = answer.error;
      }
      return answer;
    }));
}

function setControl(id, control, value) {
  return post("/api/parts/" + encodeURIComponent(id), {control: control, value: value});
}

function scale() {
  return Number(byId("scale").value);
}

function drawPanel() {
  const image = new Image();
  image.onload = () => {
    const canvas = byId("panel");
    canvas.width = image.width;
    canvas.height = image.height;
    canvas.getContext("2d").drawImage(image, 0, 0);
  };
  image.src = "/api/panel.png?scale=" + scale() + "&frame=" + shownFrames + "&t=" + Date.now();
  byId("download-png").href = "/api/panel.png?scale=" + scale();
}

function buttonPart(part, row) {
  const button = document.createElement("button");
  button.textContent = "press" + (part.key ? " (" + part.key + ")" : "");
  button.id = "part-" + part.id;
  let held = false;
  const press = (down) => {
    if (held === down) {
      return;
    }
    held = down;
    setControl(part.id, "pressed", down ? 1 : 0);
  };
  button.addEventListener("mousedown", () => press(true));
  button.addEventListener("mouseup", () => press(false));
  button.addEventListener("mouseleave", () => press(false));
  button.addEventListener("keydown", (event) => {
    if (event.key === " " || event.key === "Enter") {
      press(true);
    }
  });
  button.addEventListener("keyup", () => press(false));
  if (part.key) {
    document.addEventListener("keydown", (event) => {
      if (event.key === part.key && event.target.tagName !== "INPUT") {
        press(true);
      }
    });
    document.addEventListener("keyup", (event) => {
      if (event.key === part.key) {
        press(false);
      }
    });
  }
  row.appendChild(button);
}

function sliderPart(part, row, control, min, max, step, value) {
  const slider = document.createElement("input");
  slider.type = "range";
  slider.min = min;
  slider.max = max;
  slider.step = step;
  slider.value = value;
  slider.id = "part-" + part.id;
  const shown = document.createElement("span");
  shown.className = "value";
  shown.textContent = value;
  slider.addEventListener("input", () => {
    shown.textContent = slider.value;
    setControl(part.id, control, Number(slider.value));
  });
  row.appendChild(slider);
  row.appendChild(shown);
}

function buildParts(parts) {
  const box = byId("parts");
  box.textContent = "";
  for (const part of parts) {
    const row = document.createElement("div");
    row.className = "part";
    row.dataset.id = part.id;
    const name = document.createElement("span");
    name.textContent = part.id + " (" + part.kind + (part.pin ? " on " + part.pin : "") + ")";
    if (part.kind === "led") {
      const led = document.createElement("span");
      led.className = "led";
      led.id = "part-" + part.id;
      row.appendChild(led);
    } else if (part.kind === "button") {
      buttonPart(part, row);
    } else if (part.kind === "switch") {
      const box = document.createElement("input");
      box.type = "checkbox";
      box.id = "part-" + part.id;
      box.checked = part.level === 1;
      box.addEventListener("change", () => setControl(part.id, "on", box.checked ? 1 : 0));
      row.appendChild(box);
    } else if (part.kind === "potentiometer" || part.kind === "analog") {
      sliderPart(part, row, "volts", 0, 3.3, 0.01, part.volts);
    } else if (part.control === "celsius") {
      sliderPart(part, row, "celsius", -55, 125, 0.5, part.value === undefined ? 25 : part.value);
    }
    row.appendChild(name);
    box.appendChild(row);
    if (part.memory) {
      const hex = document.createElement("pre");
      hex.className = "hex";
      hex.id = "memory-" + part.id;
      box.appendChild(hex);
      delete memoryChanges[part.id];
    }
  }
}

function hexByte(hex, index) {
  return hex.substr(2 * index, 2);
}

// A memory as rows of 16 bytes, its address, the bytes and their ASCII; the
// bytes that changed since it was last shown marked.
function showMemory(id, memory) {
  const view = byId("memory-" + id);
  if (!view) {
    return;
  }
  const before = view.dataset.hex || "";
  view.textContent = "";
  for (let row = 0; row < memory.bytes; row += 16) {
    const line = document.createElement("div");
    line.append(row.toString(16).toUpperCase().padStart(4, "0") + " ");
    let ascii = "";
    for (let i = row; i < Math.min(row + 16, memory.bytes); i += 1) {
      const byte = hexByte(memory.hex, i);
      const value = parseInt(byte, 16);
      ascii += value >= 0x20 && value < 0x7F ? String.fromCharCode(value) : ".";
      if (before !== "" && hexByte(before, i) !== byte) {
        const changed = document.createElement("span");
        changed.className = "changed";
        changed.textContent = byte;
        line.append(" ", changed);
      } else {
        line.append(" " + byte);
      }
    }
    line.append("  " + ascii);
    view.appendChild(line);
  }
  view.dataset.hex = memory.hex;
  view.dataset.changes = memory.changes;
}

function updateMemory(part) {
  if (memoryChanges[part.id] === part.memory.changes) {
    return;
  }
  memoryChanges[part.id] = part.memory.changes;
  fetch("/api/parts/" + encodeURIComponent(part.id) + "/memory").then((res) => res.json())
    .then((memory) => showMemory(part.id, memory)).catch(() => {
      delete memoryChanges[part.id];
    });
}

function updateParts(parts) {
  const ids = parts.map((part) => part.id).join(",");
  if (ids !== partIds) {
    partIds = ids;
    buildParts(parts);
  }
  for (const part of parts) {
    const element = byId("part-" + part.id);
    if (part.kind === "led" && element) {
      element.style.background = part.level === 1 ? part.colour : "#333";
    }
    if (element) {
      element.dataset.level = part.level === undefined ? "" : part.level;
    }
    if (part.memory) {
      updateMemory(part);
    }
  }
}

function buildSerial(ports) {
  const box = byId("serial");
  box.textContent = "";
  for (const port of ports) {
    const terminal = document.createElement("div");
    terminal.className = "terminal";
    const title = document.createElement("h3");
    title.textContent = "USART" + port;
    const text = document.createElement("pre");
    text.id = "serial-" + port;
    const input = document.createElement("input");
    input.id = "serial-in-" + port;
    input.placeholder = "type, Enter sends it with a carriage return";
    input.addEventListener("keydown", (event) => {
      if (event.key === "Enter") {
        post("/api/serial/" + port, {text: input.value + "\r"});
        input.value = "";
      }
    });
    terminal.append(title, text, input);
    box.appendChild(terminal);
  }
}

function updateSerial(serial) {
  const ports = ["1"].concat(Object.keys(serial).filter((port) => port !== "1")).sort();
  if (ports.join(",") !== serialPorts) {
    serialPorts = ports.join(",");
    buildSerial(ports);
  }
  for (const port of ports) {
    const text = byId("serial-" + port);
    const now = serial[port] || "";
    if (text.textContent !== now) {
      text.textContent = now;
      text.scrollTop = text.scrollHeight;
    }
  }
}

function update(state) {
  const status = byId("status");
  status.className = "status " + state.mode;
  status.textContent = state.mode + (state.why ? ": " + state.why : "");
  byId("time").textContent = (state.time_us / 1000).toFixed(3);
  byId("host-speed").textContent = state.host_speed.toFixed(2);
  byId("speed").value = state.speed === "max" ? "max" : "1";
  if (state.frames !== shownFrames || state.mode !== shownMode) {
    shownFrames = state.frames;
    shownMode = state.mode;
    drawPanel();
  }
  const log = byId("log");
  const atEnd = log.scrollTop + log.clientHeight >= log.scrollHeight - 4;
  log.textContent = state.log.join("\n");
  if (atEnd) {
    log.scrollTop = log.scrollHeight;
  }
  updateParts(state.parts);
  updateSerial(state.serial);
  byId("kept").textContent = "the last " + state.history_kept + " changes of each pin and the last " +
    state.frames_kept + " frames are kept";
  document.body.dataset.frames = state.frames;
}

const linkLines = ["SCL", "SDA", "BUSY"];
const wireHeight = 28;
const noteHeight = 22;

// `text` cut to `room` pixels, with an ellipsis; "" when not even that fits.
function fitted(context, text, room) {
  if (context.measureText(text).width <= room) {
    return text;
  }
  // the font is monospaced: the first guess is near, the loop makes sure
  const guess = Math.floor(room / context.measureText("M").width);
  for (let length = Math.min(guess, text.length) - 1; length > 0; length -= 1) {
    const cut = text.slice(0, length) + "…";
    if (context.measureText(cut).width <= room) {
      return cut;
    }
  }
  return "";
}

function drawWire(context, wire, top, x, start, width) {
  const y = (level) => top + (level ? 2 : 18);
  context.fillStyle = "#ccc";
  context.fillText(wire.name, 4, top + 14);
  context.strokeStyle = "#7cb342";
  context.beginPath();
  let level = wire.from;
  for (const [time, next] of wire.changes) {
    if (time < start) {
      level = next;
    }
  }
  context.moveTo(x(start), y(level));
  for (const [time, next] of wire.changes) {
    if (time >= start) {
      context.lineTo(x(time), y(level));
      context.lineTo(x(time), y(next));
      level = next;
    }
  }
  context.lineTo(width, y(level));
  context.stroke();
}

// The frames under the link's lines, as the decoder of the logic analyzer
// program shows them: a box from the start to the stop condition on two
// rows, the bytes and the driver call (its name alone where the call does
// not fit).
function drawFrames(context, frames, top, x) {
  const rows = [["frames", (frame) => [frame.bytes]], ["commands", (frame) => [frame.command, frame.name]]];
  rows.forEach(([title, texts], row) => {
    const y = top + row * noteHeight;
    context.fillStyle = "#ccc";
    context.fillText(title, 4, y + 14);
    for (const frame of frames) {
      const left = x(frame.start_us);
      const width = Math.max(x(frame.end_us) - left, 1);
      context.fillStyle = row === 0 ? "#37474f" : "#4e342e";
      context.fillRect(left, y + 2, width, 16);
      context.fillStyle = "#ffca28";
      for (const text of texts(frame)) {
        const fit = fitted(context, text, width - 4);
        if (fit !== "") {
          context.fillText(fit, left + 2, y + 14);
          break;
        }
      }
    }
  });
}

function drawPins(pins) {
  const canvas = byId("analyzer");
  const links = linkLines.map((name) => pins.wires.find((wire) => wire.name === name)).filter((wire) => wire);
  const others = pins.wires.filter((wire) => !linkLines.includes(wire.name));
  canvas.height = (links.length + others.length) * wireHeight + 2 * noteHeight + 12;
  const context = canvas.getContext("2d");
  const width = canvas.width;
  const left = 90;
  const end = pins.now_us;
  const start = end - windowUs;
  const x = (t) => left + (Math.min(Math.max(t, start), end) - start) / windowUs * (width - left);
  context.fillStyle = "#111";
  context.fillRect(0, 0, width, canvas.height);
  context.font = "12px monospace";
  let top = 6;
  for (const wire of links) {
    drawWire(context, wire, top, x, start, width);
    top += wireHeight;
  }
  const frames = pins.frames.filter((frame) => frame.end_us >= start && frame.start_us <= end);
  drawFrames(context, frames, top, x);
  top += 2 * noteHeight;
  for (const wire of others) {
    drawWire(context, wire, top, x, start, width);
    top += wireHeight;
  }
  // what the canvas shows in words, for a screen reader
  canvas.textContent = frames.map((frame) => (frame.start_us / 1000).toFixed(3) + " ms " + frame.bytes + ": " +
    frame.command).join("\n");
  byId("window").textContent = "the last " + (windowUs / 1000) + " ms of emulated time;";
}

function pollPins() {
  fetch("/api/pins").then((res) => res.json()).then(drawPins).catch(() => {}).then(() => setTimeout(pollPins, 500));
}

function pollState() {
  fetch("/api/state").then((res) => res.json()).then(update)
    .catch(() => {
      byId("status").className = "status lost";
      byId("status").textContent = "the program is gone";
    })
    .then(() => setTimeout(pollState, 500));
}

function listen() {
  const events = new EventSource("/api/events");
  events.onmessage = (event) => update(JSON.parse(event.data));
  events.onerror = () => {
    events.close();
    pollState();
  };
}

for (const action of ["pause", "resume", "step", "restart"]) {
  byId(action).addEventListener("click", () => post("/api/run", {action: action}));
}
byId("speed").addEventListener("change", () => {
  const value = byId("speed").value;
  post("/api/run", {speed: value === "max" ? "max" : Number(value)});
});
byId("scale").addEventListener("change", drawPanel);
byId("zoom-in").addEventListener("click", () => {
  windowUs = Math.max(windowUs / 2, 10);
});
byId("zoom-out").addEventListener("click", () => {
  windowUs = Math.min(windowUs * 2, 60000000);
});
listen();
pollPins();
