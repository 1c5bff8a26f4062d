// The seats' addresses to hand out: a card a seat, with its QR code, laid
// out for printing.
const cards = document.getElementById('cards');
const response = await fetch('/monitor/seats');
const { seats } = await response.json();
for (const seat of seats) {
  const card = document.createElement('div');
  card.className = 'card';
  const title = document.createElement('h2');
  title.textContent = 'Место ' + seat.seat;
  const code = document.createElement('img');
  code.src = '/monitor/qr/' + seat.seat + '.svg';
  code.alt = seat.address;
  const address = document.createElement('p');
  address.textContent = seat.address;
  card.append(title, code, address);
  cards.append(card);
}
document.body.dataset.cards = String(seats.length);
