// The lesson's tables as they land, and their marks as a chart, from the
// state a results reader made of the results files (results/lab_state.h).
export function showLesson(box, lab) {
  const most = Math.max(1, ...Object.values(lab.marks));
  const marks = document.createElement('div');
  marks.className = 'marks';
  for (const [mark, count] of Object.entries(lab.marks)) {
    const column = document.createElement('div');
    const bar = document.createElement('div');
    bar.className = 'bar';
    bar.style.height = (count / most * 90) + 'px';
    bar.textContent = count;
    const label = document.createElement('div');
    label.className = 'bar-label';
    label.textContent = mark;
    column.append(bar, label);
    marks.append(column);
  }
  const title = document.createElement('h2');
  title.textContent = 'Таблицы урока (' + lab.table_count + ')';
  const table = document.createElement('table');
  table.className = 'lesson';
  const head = table.createTHead().insertRow();
  for (const name of ['№', 'Фамилия', 'Оценка', 'Верно', 'Секунды', 'Дата', 'Файл']) {
    const cell = document.createElement('th');
    cell.textContent = name;
    head.append(cell);
  }
  const body = table.createTBody();
  for (const row of lab.tables.slice().reverse()) {
    const line = body.insertRow();
    for (const value of [row.number, row.name, row.mark, row.score + ' из ' + row.tasks,
                         row.seconds, row.date, row.file]) {
      line.insertCell().textContent = value;
    }
  }
  const problems = document.createElement('ul');
  problems.className = 'problems';
  problems.replaceChildren(...lab.problems.map((text) => {
    const item = document.createElement('li');
    item.textContent = text;
    return item;
  }));
  box.replaceChildren(title, marks, table, problems);
  box.dataset.tables = String(lab.table_count);
}
