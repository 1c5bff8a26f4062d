// The teacher's page: every seat as a tile with its screen live, and the
// seats' addresses to hand out.
import { StationScreen } from '/screen.js';
import { showLesson } from '/lesson.js';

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
  const entry = { screen: new StationScreen(canvas), state, give, box };
  screens.set(seat.seat, entry);
  return entry;
}

// The station's state in a line: who sits, which task, the time left, the
// mark.
function describe(status, controlled) {
  const parts = [];
  if (!controlled) parts.push('нет браузера');
  switch (status.state) {
    case 'identifying': parts.push('ждёт личный номер'); break;
    case 'testing':
      parts.push(status.candidate, 'задача ' + status.task + ' из ' + status.tasks,
                 'на задачу ' + status.task_seconds_left + ' с', 'на тест ' + status.test_seconds_left + ' с');
      break;
    case 'results':
      parts.push(status.candidate, 'итог: ' + status.score + ' из ' + status.tasks,
                 'оценка ' + (status.mark || '-'));
      break;
    default: parts.push('запускается');
  }
  return parts.join(' · ');
}

const seatState = new Map();

function showStatus(number, status) {
  const entry = screens.get(number);
  const known = seatState.get(number) || {};
  known.status = status;
  seatState.set(number, known);
  if (!entry) return;
  entry.state.textContent = describe(status, known.controlled);
  entry.box.dataset.state = status.state;
  entry.box.dataset.candidate = status.candidate || '';
  entry.box.dataset.mark = status.mark || '';
}

function showSeats(seats) {
  list.replaceChildren();
  for (const seat of seats) {
    const entry = tile(seat);
    entry.give.disabled = seat.watchers === 0;
    seatState.set(seat.seat, { controlled: seat.controlled, status: seat.status });
    showStatus(seat.seat, seat.status || {});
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
      if (message.status) showStatus(message.seat, message.status);
      if (message.lesson) showLesson(document.getElementById('lesson'), message.lesson);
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
