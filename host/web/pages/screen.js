// A station's screen on a canvas, drawn from the server's packets: the 16
// colours the screen shows and runs of pixels as colour indexes, two a
// byte (see host/web/seat_channel.h).
export class StationScreen {
  constructor(canvas) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d');
    this.width = 0;
    this.height = 0;
    this.image = null;
  }

  // One packet (an ArrayBuffer or a view of one); false when malformed.
  apply(buffer) {
    const bytes = buffer instanceof Uint8Array ? buffer : new Uint8Array(buffer);
    if (bytes.length < 53 || bytes[0] !== 0x53) return false;
    const word = (at) => bytes[at] | (bytes[at + 1] << 8);
    const width = word(1), height = word(3);
    if (width !== this.width || height !== this.height) {
      this.width = width;
      this.height = height;
      this.canvas.width = width;
      this.canvas.height = height;
      this.image = this.context.createImageData(width, height);
      for (let i = 3; i < this.image.data.length; i += 4) this.image.data[i] = 255;
    }
    const colours = bytes.subarray(5, 53);
    const data = this.image.data;
    let at = 53;
    let top = height, bottom = -1;
    while (at + 6 <= bytes.length) {
      const row = word(at), x = word(at + 2), count = word(at + 4);
      at += 6;
      if (row >= height || x + count > width) return false;
      let out = (row * width + x) * 4;
      for (let i = 0; i < count; ++i) {
        const byte = bytes[at + (i >> 1)];
        const index = (i & 1) ? byte & 15 : byte >> 4;
        data[out] = colours[index * 3];
        data[out + 1] = colours[index * 3 + 1];
        data[out + 2] = colours[index * 3 + 2];
        out += 4;
      }
      at += (count + 1) >> 1;
      top = Math.min(top, row);
      bottom = Math.max(bottom, row);
    }
    if (bottom >= top) this.context.putImageData(this.image, 0, 0, 0, top, width, bottom - top + 1);
    return true;
  }
}

// The screen at 4:3 whatever the mode, as large as the box allows.
export function fitToBox(canvas, boxWidth, boxHeight) {
  const width = Math.floor(Math.min(boxWidth, boxHeight * 4 / 3));
  canvas.style.width = width + 'px';
  canvas.style.height = Math.floor(width * 3 / 4) + 'px';
}
