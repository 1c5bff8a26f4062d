// SPDX-License-Identifier: Apache-2.0
#include "host/web/seat_channel.h"

namespace kv::host::seat {

namespace {

// Packs a 16-colour picture and key codes into packets for the seat's channel, and unpacks them
// again. Update turns a frame into colour indexes and sends the changed runs, or the whole picture
// when size or colours change; Apply puts such packets into a copy on the other side. Each screen
// packet repeats size and palette, so it can be read without the one before. Words are two bytes,
// low byte first.
void PutWord(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8 & 0xFF);
}

int WordAt(std::string_view bytes, std::size_t at) {
  // The casts keep bytes above 127 from turning negative: 0x2C, 0x01 gives 300.
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// An exact match returns at once; otherwise the smallest squared distance over the three channels
// wins, and a tie goes to the lower index.
std::uint8_t IndexOf(std::uint32_t rgb, const std::array<std::uint32_t, 16>& colours) {
  std::uint8_t best = 0;
  int best_distance = 1 << 30;
  for (std::uint8_t k = 0; k < 16; ++k) {
    if (colours[k] == rgb) return k;
    int distance = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const int d =
          static_cast<int>(rgb >> shift & 0xFF) - static_cast<int>(colours[k] >> shift & 0xFF);
      distance += d * d;
    }
    if (distance < best_distance) {
      best_distance = distance;
      best = k;
    }
  }
  return best;
}

}  // namespace

std::string IndexedScreen::Header() const {
  std::string header(1, kScreen);
  PutWord(header, width_);
  PutWord(header, height_);
  for (const std::uint32_t colour : colours_) {
    header += static_cast<char>(colour >> 16 & 0xFF);
    header += static_cast<char>(colour >> 8 & 0xFF);
    header += static_cast<char>(colour & 0xFF);
  }
  return header;
}

// A run too long for the room left in the packet is split over packets.
void IndexedScreen::AppendRun(std::vector<std::string>& packets, int row, int first_x,
                              int count) const {
  while (count > 0) {
    // Six bytes are the run's row, start and length. Asking for two more leaves room for at least
    // four pixels, so each turn of the loop makes progress.
    if (packets.empty() || packets.back().size() + 6 + 2 > kMaxPacketBytes) {
      packets.push_back(Header());
    }
    std::string& packet = packets.back();
    const int room = static_cast<int>((kMaxPacketBytes - packet.size() - 6) * 2);
    const int take = std::min(count, room);
    PutWord(packet, row);
    PutWord(packet, first_x);
    PutWord(packet, take);
    const std::uint8_t* pixels = indexes_.data() + std::size_t(row) * width_ + first_x;
    for (int i = 0; i < take; i += 2) {
      // Two pixels share a byte, the first in the high half; an odd run is padded with 0, so
      // pixels 1, 2, 3 become 0x12, 0x30.
      const int low = i + 1 < take ? pixels[i + 1] : 0;
      packet += static_cast<char>(pixels[i] << 4 | low);
    }
    first_x += take;
    count -= take;
  }
}

std::vector<std::string> IndexedScreen::Update(const machine::Frame& frame,
                                               const std::array<std::uint32_t, 16>& colours,
                                               const ScreenUpdate& update) {
  std::vector<std::string> packets;
  const bool resized = frame.width != width_ || frame.height != height_;
  const bool recoloured = colours != colours_;
  width_ = frame.width;
  height_ = frame.height;
  colours_ = colours;
  if (resized) indexes_.assign(std::size_t(width_) * height_, 0);
  // The stored indexes refer to the old palette or size, so the changed spans alone would not be
  // enough.
  if (resized || recoloured || update.whole) {
    for (std::size_t i = 0; i < indexes_.size(); ++i)
      indexes_[i] = IndexOf(frame.pixels[i], colours_);
    return Whole();
  }
  for (const RowSpan& span : update.spans) {
    if (span.row < 0 || span.row >= height_) continue;
    const std::size_t base = std::size_t(span.row) * width_;
    for (int x = span.first_x; x <= span.last_x && x < width_; ++x) {
      indexes_[base + x] = IndexOf(frame.pixels[base + x], colours_);
    }
    // The run is cut at the right edge: a span from 630 to 700 in a width of 640 sends 10 pixels.
    AppendRun(packets, span.row, span.first_x,
              std::min(span.last_x, width_ - 1) - span.first_x + 1);
  }
  return packets;
}

std::vector<std::string> IndexedScreen::Whole() const {
  std::vector<std::string> packets;
  for (int row = 0; row < height_; ++row) AppendRun(packets, row, 0, width_);
  // An empty picture still yields a header, which carries its size and palette.
  if (packets.empty()) packets.push_back(Header());
  return packets;
}

// Returns false and leaves the picture untouched if any part of the packet is malformed.
bool IndexedScreen::Apply(std::string_view packet) {
  if (packet.size() < kScreenHeaderBytes || packet[0] != kScreen) return false;
  const int width = WordAt(packet, 1);
  const int height = WordAt(packet, 3);
  if (width <= 0 || height <= 0 || width > 1024 || height > 1024) return false;
  // Every run is checked before any is applied.
  std::size_t at = kScreenHeaderBytes;
  while (at < packet.size()) {
    if (packet.size() - at < 6) return false;
    const int row = WordAt(packet, at);
    const int x = WordAt(packet, at + 2);
    const int count = WordAt(packet, at + 4);
    const std::size_t bytes = (std::size_t(count) + 1) / 2;
    // With width 640, a run at 636 may hold 4 pixels in 2 bytes; 5 pixels would reach 641 and
    // refuse the packet.
    if (row >= height || x + count > width || packet.size() - at - 6 < bytes) return false;
    at += 6 + bytes;
  }
  // A new size clears the picture to index 0; at the same size, pixels outside the runs stay.
  if (width != width_ || height != height_) indexes_.assign(std::size_t(width) * height, 0);
  width_ = width;
  height_ = height;
  for (int k = 0; k < 16; ++k) {
    const auto byte = [&](int i) {
      return std::uint32_t(static_cast<unsigned char>(packet[5 + 3 * k + i]));
    };
    colours_[k] = byte(0) << 16 | byte(1) << 8 | byte(2);
  }
  at = kScreenHeaderBytes;
  while (at < packet.size()) {
    const int row = WordAt(packet, at);
    const int x = WordAt(packet, at + 2);
    const int count = WordAt(packet, at + 4);
    at += 6;
    std::uint8_t* pixels = indexes_.data() + std::size_t(row) * width_ + x;
    for (int i = 0; i < count; ++i) {
      const auto byte = static_cast<unsigned char>(packet[at + i / 2]);
      pixels[i] = i % 2 == 0 ? byte >> 4 : byte & 0x0F;
    }
    at += (std::size_t(count) + 1) / 2;
  }
  return true;
}

std::string KeyPacket(std::uint16_t key_code) {
  std::string packet(1, kKey);
  PutWord(packet, key_code);
  return packet;
}

std::optional<std::uint16_t> KeyOfPacket(std::string_view packet) {
  // The length must match exactly, so a cut or overlong packet gives no key.
  if (packet.size() != 3 || packet[0] != kKey) return std::nullopt;
  return static_cast<std::uint16_t>(WordAt(packet, 1));
}

}  // namespace kv::host::seat
