// A seat: the station's screen, and the keys typed here sent to it as the
// browser's keyboard layout gives them.
import { StationScreen, fitToBox } from '/screen.js';

const canvas = document.getElementById('screen');
const note = document.getElementById('note');
const screen = new StationScreen(canvas);
let socket = null;
let controls = false;

const fit = () => fitToBox(canvas, window.innerWidth, window.innerHeight);
window.addEventListener('resize', fit);
fit();

function say(text, watching) {
  note.textContent = text;
  note.className = watching ? 'watching' : '';
}

function connect() {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  socket = new WebSocket(scheme + '//' + location.host + location.pathname + 'socket');
  socket.binaryType = 'arraybuffer';
  socket.onmessage = (event) => {
    if (typeof event.data === 'string') {
      const message = JSON.parse(event.data);
      if ('controls' in message) {
        controls = message.controls;
        say(controls ? '' : 'Только просмотр / view only', !controls);
      }
      return;
    }
    screen.apply(event.data);
    document.body.dataset.frames = String(Number(document.body.dataset.frames || 0) + 1);
  };
  // A dropped connection comes back to the same seat; the test goes on.
  socket.onclose = () => {
    socket = null;
    say('Нет связи... / reconnecting', false);
    setTimeout(connect, 1000);
  };
}
connect();

const modifierKeys = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock',
                              'NumLock', 'ScrollLock', 'Dead', 'Unidentified', 'Process']);

// Every key goes to the station, so Backspace, F5, Ctrl+R and the like do
// not leave the test.
window.addEventListener('keydown', (event) => {
  event.preventDefault();
  if (!controls || !socket || socket.readyState !== WebSocket.OPEN) return;
  if (modifierKeys.has(event.key)) return;
  const held = (event.shiftKey ? 's' : '') + (event.ctrlKey ? 'c' : '') + (event.altKey ? 'a' : '');
  socket.send('k\t' + event.key + '\t' + event.code + '\t' + held);
}, { capture: true });
window.addEventListener('keyup', (event) => event.preventDefault(), { capture: true });
window.addEventListener('beforeunload', (event) => { event.preventDefault(); event.returnValue = ''; });
canvas.focus();
