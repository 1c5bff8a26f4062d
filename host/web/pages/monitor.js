// The teacher's page: every seat as a tile with its screen live, and the
// seats' addresses to hand out.
import { StationScreen } from '/screen.js';

const tiles = document.getElementById('tiles');
const list = document.getElementById('list');
const screens = new Map();
let socket = null;

function tile(seat) {
  if (screens.has(seat.seat)) return screens.get(seat.seat);
  const box = document.createElement('div');
  box.className = 'tile';
  box.dataset.seat = seat.seat;
  const title = document.createElement('h2');
  title.textContent = 'Место ' + seat.seat;
  const give = document.createElement('button');
  give.textContent = 'Отдать наблюдателю';
  give.title = 'The seat goes to the browser that watches it last';
  give.onclick = () => socket && socket.send('give ' + seat.seat);
  title.append(give);
  const canvas = document.createElement('canvas');
  canvas.className = 'screen';
  const state = document.createElement('div');
  state.className = 'state';
  box.append(title, canvas, state);
  tiles.append(box);
  const entry = { screen: new StationScreen(canvas), state, give };
  screens.set(seat.seat, entry);
  return entry;
}

function showSeats(seats) {
  list.replaceChildren();
  for (const seat of seats) {
    const entry = tile(seat);
    entry.give.disabled = seat.watchers === 0;
    entry.state.textContent = seat.controlled ? 'подключено' : 'нет браузера';
    const row = list.insertRow();
    row.insertCell().textContent = 'Место ' + seat.seat;
    const link = document.createElement('a');
    link.href = seat.address;
    link.textContent = seat.address;
    row.insertCell().append(link);
  }
}

function connect() {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  socket = new WebSocket(scheme + '//' + location.host + '/monitor/socket');
  socket.binaryType = 'arraybuffer';
  socket.onmessage = (event) => {
    if (typeof event.data === 'string') {
      const message = JSON.parse(event.data);
      if (message.seats) showSeats(message.seats);
      return;
    }
    const bytes = new Uint8Array(event.data);
    const number = bytes[0] | (bytes[1] << 8);
    const entry = screens.get(number);
    if (entry) entry.screen.apply(bytes.subarray(2));
  };
  socket.onclose = () => setTimeout(connect, 1000);
}
connect();
