// With #check in the address the page fetches every player's file and has the browser decode
// it whole (a media element per file costs the browser far more than the decoding), a few at
// a time, marks each player, and writes the tally into #check.
const players = [...document.querySelectorAll('audio')];
const decoder = new OfflineAudioContext(1, 1, 44100);
async function probe(a) {
  try {
    const data = await (await fetch(a.getAttribute('src'))).arrayBuffer();
    const sound = await decoder.decodeAudioData(data);
    a.dataset.decoded = sound.duration > 0 ? 'yes' : 'empty';
  } catch (e) {
    a.dataset.decoded = 'error';
  }
}
if (location.hash === '#check') {
  (async () => {
    let next = 0;
    const worker = async () => { while (next < players.length) await probe(players[next++]); };
    await Promise.all(Array.from({length: 8}, worker));
    const good = players.filter(a => a.dataset.decoded === 'yes').length;
    // Each balance curve as the browser lays it out: drawn when it has a length on screen.
    for (const path of document.querySelectorAll('svg.balance path'))
      path.dataset.drawn = path.getTotalLength() > 0 && path.getBBox().width > 300 ? 'yes' : 'no';
    document.getElementById('check').textContent = 'decoded ' + good + ' of ' + players.length;
  })();
}
