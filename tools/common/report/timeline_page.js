const SVG = "http://www.w3.org/2000/svg";
function el(name, attrs, parent) {
  const e = document.createElementNS(SVG, name);
  for (const k in attrs) e.setAttribute(k, attrs[k]);
  if (parent) parent.appendChild(e);
  return e;
}
function hoverText(e) {
  if (e.kind === "host") {
    return e.character + " on " + e.ground + " at " + e.start.toFixed(3) +
        " s: step left to the host's own routine";
  }
  return e.character + " on " + e.ground + " at " + e.start.toFixed(3) + " s\n" +
      e.category + " " + e.slot + ": " + (e.file || "a file the library could not name") + "\n" +
      "volume " + e.volume.toFixed(4) + ", pan " + e.pan.toFixed(3) +
      ", " + Math.round(e.frequency) + " Hz" + (e.cut ? ", cut short" : "");
}
function draw() {
  const left = 110, laneHeight = 64, top = 28, pxPerSecond = 48;
  const characters = [];
  for (const e of EVENTS) if (!characters.includes(e.character)) characters.push(e.character);
  characters.sort((a, b) => (a === "player" ? -1 : b === "player" ? 1 : 0));
  let end = 1;
  for (const e of EVENTS) end = Math.max(end, e.start + e.duration);
  const seconds = Math.ceil(end);
  const width = left + seconds * pxPerSecond + 20;
  const height = top + characters.length * laneHeight + 10;
  const svg = el("svg", {id: "chart", width: width, height: height,
                         "data-px-per-second": pxPerSecond, "data-left": left});
  for (let s = 0; s <= seconds; ++s) {
    const x = left + s * pxPerSecond;
    el("line", {x1: x, x2: x, y1: top - 6, y2: height - 10,
                class: s % 5 === 0 ? "tick major" : "tick"}, svg);
    if (s % 5 === 0 || seconds <= 12) {
      const label = el("text", {x: x, y: top - 10, class: "axis"}, svg);
      label.textContent = s + " s";
    }
  }
  characters.forEach((name, lane) => {
    const y = top + lane * laneHeight;
    const g = el("g", {class: "lane", "data-character": name}, svg);
    el("rect", {x: left, y: y, width: seconds * pxPerSecond, height: laneHeight - 6,
                class: "lane-bg"}, g);
    const label = el("text", {x: 6, y: y + laneHeight / 2, class: "lane-name"}, g);
    label.textContent = name;
    const l = el("text", {x: left - 14, y: y + 12, class: "pan-label"}, g);
    l.textContent = "L";
    const r = el("text", {x: left - 14, y: y + laneHeight - 10, class: "pan-label"}, g);
    r.textContent = "R";
  });
  EVENTS.forEach((e, index) => {
    const lane = characters.indexOf(e.character);
    const x = left + e.start * pxPerSecond;
    // Height within the lane shows the pan: left at the top, right at the bottom.
    const y = top + lane * laneHeight + 2 + (e.pan + 1) / 2 * (laneHeight - 22);
    const w = Math.max(3, e.duration * pxPerSecond);
    const g = characters.length ? svg.querySelectorAll("g.lane")[lane] : svg;
    let mark;
    if (e.kind === "host") {
      mark = el("rect", {x: x, y: y, width: 6, height: 12, class: "host-step",
                         "data-index": index, "data-start": e.start}, g);
    } else {
      mark = el("rect", {
        x: x, y: y, width: w, height: 12, rx: 2, class: "sound",
        fill: COLORS[e.category] || "#000",
        "fill-opacity": (0.35 + 0.65 * Math.min(1, e.volume / maxVolume)).toFixed(3),
        "data-index": index, "data-start": e.start, "data-character": e.character,
        "data-ground": e.ground, "data-category": e.category, "data-slot": e.slot,
        "data-file": e.file, "data-volume": e.volume, "data-pan": e.pan,
        "data-frequency": e.frequency, "data-cut": e.cut ? 1 : 0
      }, g);
    }
    el("title", {}, mark).textContent = hoverText(e);
    mark.addEventListener("mousemove", (ev) => {
      const tip = document.getElementById("tip");
      tip.textContent = hoverText(e);
      tip.style.left = (ev.pageX + 14) + "px";
      tip.style.top = (ev.pageY + 14) + "px";
      tip.hidden = false;
    });
    mark.addEventListener("mouseleave", () => { document.getElementById("tip").hidden = true; });
    mark.addEventListener("click", () => seek(e.start));
  });
  el("line", {id: "playhead", x1: left, x2: left, y1: top - 6, y2: height - 10}, svg);
  document.getElementById("timeline").appendChild(svg);

  const legend = document.getElementById("legend");
  const counts = {};
  for (const e of EVENTS) if (e.kind !== "host") counts[e.category] = (counts[e.category] || 0) + 1;
  for (const name of Object.keys(COLORS)) {
    if (!counts[name]) continue;
    const item = document.createElement("span");
    item.className = "legend-item";
    item.dataset.category = name;
    item.innerHTML = "<i style=\"background:" + COLORS[name] + "\"></i>";
    item.appendChild(document.createTextNode(name + " " + counts[name]));
    legend.appendChild(item);
  }
}
// The recording and the lanes share one clock: the playhead follows the player, and a mark
// sends the player to its sound.
function player() { return document.getElementById("player"); }
function placePlayhead(seconds) {
  const svg = document.getElementById("chart"), head = document.getElementById("playhead");
  if (!svg || !head) return;
  const x = Number(svg.dataset.left) + seconds * Number(svg.dataset.pxPerSecond);
  head.setAttribute("x1", x);
  head.setAttribute("x2", x);
  head.dataset.seconds = seconds.toFixed(3);
  const box = document.getElementById("timeline");
  if (x < box.scrollLeft || x > box.scrollLeft + box.clientWidth - 40) {
    box.scrollLeft = Math.max(0, x - box.clientWidth / 3);
  }
}
function seek(seconds) {
  const audio = player();
  audio.currentTime = seconds;
  placePlayhead(seconds);
}
function follow() {
  placePlayhead(player().currentTime);
  if (!player().paused) requestAnimationFrame(follow);
}
player().addEventListener("play", () => requestAnimationFrame(follow));
player().addEventListener("timeupdate", () => placePlayhead(player().currentTime));
player().addEventListener("seeked", () => placePlayhead(player().currentTime));
let maxVolume = 0;
for (const e of EVENTS) if (e.kind !== "host") maxVolume = Math.max(maxVolume, e.volume);
if (maxVolume <= 0) maxVolume = 1;
draw();
