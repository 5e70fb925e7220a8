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
let lastState = null;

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
  }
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
  lastState = state;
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
  byId("kept").textContent = "the last " + state.history_kept + " changes of each pin are kept";
  document.body.dataset.frames = state.frames;
}

// The frames the log lists, for the analyzer's notes: start in µs and bytes.
function loggedFrames() {
  if (!lastState) {
    return [];
  }
  const frames = [];
  for (const line of lastState.log) {
    const match = /^\s*([0-9.]+) us\s+([0-9A-F]{2}( [0-9A-F]{2})*)\s*$/.exec(line);
    if (match) {
      frames.push({start: Number(match[1]), bytes: match[2]});
    }
  }
  return frames;
}

function drawPins(pins) {
  const canvas = byId("analyzer");
  const rows = Math.max(pins.wires.length, 1);
  canvas.height = rows * 28 + 20;
  const context = canvas.getContext("2d");
  const width = canvas.width;
  const left = 90;
  const end = pins.now_us;
  const start = end - windowUs;
  const x = (t) => left + (Math.max(t, start) - start) / windowUs * (width - left);
  context.fillStyle = "#111";
  context.fillRect(0, 0, width, canvas.height);
  context.font = "12px monospace";
  pins.wires.forEach((wire, row) => {
    const top = row * 28 + 6;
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
    context.moveTo(left, y(level));
    for (const [time, next] of wire.changes) {
      if (time >= start) {
        context.lineTo(x(time), y(level));
        context.lineTo(x(time), y(next));
        level = next;
      }
    }
    context.lineTo(width, y(level));
    context.stroke();
  });
  context.fillStyle = "#ffca28";
  for (const frame of loggedFrames()) {
    if (frame.start >= start) {
      context.fillText(frame.bytes.slice(0, 40), x(frame.start), canvas.height - 4);
    }
  }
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
