// The lab's stations and the lesson's tables, redrawn whenever the server
// says something changed.
import { showLesson } from '/lesson.js';

const stations = document.getElementById('stations');
const lesson = document.getElementById('lesson');

function describe(status) {
  switch (status.state) {
    case 'identifying': return 'ждёт личный номер';
    case 'testing':
      return `${status.candidate} · задача ${status.task} из ${status.tasks} · на задачу ` +
             `${status.task_seconds_left} с · на тест ${status.test_seconds_left} с`;
    case 'results':
      return `${status.candidate} · ${status.score} из ${status.tasks} · оценка ${status.mark || '-'}`;
    default: return 'запускается';
  }
}

function show(lab) {
  stations.replaceChildren();
  for (const station of lab.stations) {
    let status = {};
    try { status = JSON.parse(station.status); } catch (error) { status = { state: 'unreadable' }; }
    const box = document.createElement('div');
    box.className = 'station' + (station.age_seconds > 60 && status.state !== 'identifying' ? ' stale' : '');
    box.dataset.state = status.state || '';
    box.dataset.candidate = status.candidate || '';
    const title = document.createElement('h3');
    title.textContent = (status.host || '') + ' ' + station.file;
    const line = document.createElement('div');
    line.textContent = status.state === 'unreadable' ? 'файл состояния не читается' : describe(status);
    box.append(title, line);
    stations.append(box);
  }
  showLesson(lesson, lab);
  document.body.dataset.updates = String(Number(document.body.dataset.updates || 0) + 1);
}

function connect() {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  const socket = new WebSocket(scheme + '//' + location.host + '/lab/socket');
  socket.onmessage = (event) => show(JSON.parse(event.data));
  socket.onclose = () => setTimeout(connect, 1000);
}
connect();
