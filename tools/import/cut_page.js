// With #check in the address every player's file is decoded by the browser, each player
// marked with the outcome and its length, and the tally written into #check.
if (location.hash === '#check') {
  (async () => {
    const players = [...document.querySelectorAll('audio')];
    const decoder = new OfflineAudioContext(1, 1, 44100);
    await Promise.all(players.map(async (a) => {
      try {
        const data = await (await fetch(a.getAttribute('src'))).arrayBuffer();
        const sound = await decoder.decodeAudioData(data);
        a.dataset.decoded = sound.duration > 0 ? 'yes' : 'empty';
        a.dataset.seconds = sound.duration.toFixed(4);
      } catch (e) {
        a.dataset.decoded = 'error';
      }
    }));
    const good = players.filter(a => a.dataset.decoded === 'yes').length;
    document.getElementById('check').textContent = 'decoded ' + good + ' of ' + players.length;
    // The page checks' mark that the page is done: the checker waits for it in real time.
    const done = document.createElement('pre');
    done.id = 'page-check';
    document.body.appendChild(done);
  })();
}
// A click on a cut plays its take.
for (const cut of document.querySelectorAll('rect.cut')) {
  cut.addEventListener('click', () => {
    const player = document.getElementById('take-' + cut.dataset.take);
    if (player) { player.currentTime = 0; player.play(); }
  });
}
