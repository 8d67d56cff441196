// Loaded after the timeline page's own script by check-page.sh: does what a person does
// with the page (click a mark, play the recording) and writes what happened into
// <pre id="page-check"> as JSON, for check_demo.py to judge from the dumped DOM.
(function () {
  const result = {seek: null, playing: null, error: null};
  const out = document.createElement("pre");
  out.id = "page-check";
  function done() {
    out.textContent = JSON.stringify(result);
    document.body.appendChild(out);
  }
  function headSeconds() {
    const head = document.getElementById("playhead");
    const svg = document.getElementById("chart");
    return (Number(head.getAttribute("x1")) - Number(svg.dataset.left)) /
        Number(svg.dataset.pxPerSecond);
  }
  try {
    const audio = document.getElementById("player");
    const marks = document.querySelectorAll("rect.sound");
    if (!audio || !marks.length || !document.getElementById("playhead")) {
      result.error = "no player, no marks or no playhead";
      return done();
    }
    const mark = marks[Math.floor(marks.length / 2)];
    const target = Number(mark.dataset.start);
    const start = () => {
      mark.dispatchEvent(new MouseEvent("click", {bubbles: true}));
      result.seek = {mark: target, player: audio.currentTime, playhead: headSeconds(),
                     duration: audio.duration};
      // Then it plays from there: the playhead follows the player's clock.
      audio.muted = true;
      const from = audio.currentTime;
      audio.play().then(() => {
        // Until half a second has played, at most ten seconds.
        let looks = 0;
        const look = () => {
          if (audio.currentTime - from < 0.5 && ++looks < 400) return setTimeout(look, 25);
          result.playing = {from: from, player: audio.currentTime, playhead: headSeconds()};
          audio.pause();
          done();
        };
        look();
      }, (e) => {
        result.error = "play() failed: " + e;
        done();
      });
    };
    if (audio.readyState >= 1) {
      start();
    } else {
      audio.addEventListener("loadedmetadata", start, {once: true});
      audio.addEventListener("error", () => {
        result.error = "the recording did not load: " + (audio.error && audio.error.code);
        done();
      }, {once: true});
    }
  } catch (e) {
    result.error = String(e);
    done();
  }
})();
