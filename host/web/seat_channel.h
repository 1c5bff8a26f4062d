// SPDX-License-Identifier: Apache-2.0
// What a seat's station and the class server say to each other: one
// message a packet of a SOCK_SEQPACKET socket pair, the first byte its
// kind. The screen goes as it goes on to the browsers: the 16 colours the
// screen shows and the changed runs of pixels as colour indexes, two a
// byte, so the answer frame's animation costs a few hundred bytes a step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/screen_changes.h"
#include "machine/frame.h"

namespace kv::host::seat {

// Seat to server. kScreen: u16 width, u16 height, 16 × 3 bytes of colours
// (R, G, B), then runs: u16 row, u16 first x, u16 count, and count pixels
// two a byte, the left one in the high nibble. Numbers little-endian.
inline constexpr char kScreen = 'S';
// Seat to server: the station's status as JSON text.
inline constexpr char kStatus = 'T';
// Server to seat: u16 KeyCode, little-endian.
inline constexpr char kKey = 'K';
// Server to seat: send the whole screen next.
inline constexpr char kWholeScreen = 'A';

// A packet is at most this long, well inside a socket's buffer.
inline constexpr std::size_t kMaxPacketBytes = 48 * 1024;
inline constexpr std::size_t kScreenHeaderBytes = 1 + 4 + 48;

// The colour index of every pixel of a frame whose pixels are all among
// the 16 colours (the nearest where one is not).
class IndexedScreen {
 public:
  int width() const { return width_; }
  int height() const { return height_; }
  const std::array<std::uint32_t, 16>& colours() const { return colours_; }
  const std::vector<std::uint8_t>& indexes() const { return indexes_; }

  // The update applied to this screen from the frame; the packets that say
  // it (none when nothing changed).
  std::vector<std::string> Update(const machine::Frame& frame,
                                  const std::array<std::uint32_t, 16>& colours,
                                  const ScreenUpdate& update);
  // Packets of the whole screen.
  std::vector<std::string> Whole() const;
  // Applies a kScreen packet; false when it is malformed (nothing applied
  // then).
  bool Apply(std::string_view packet);

 private:
  void AppendRun(std::vector<std::string>& packets, int row, int first_x, int count) const;
  std::string Header() const;

  int width_ = 0;
  int height_ = 0;
  std::array<std::uint32_t, 16> colours_{};
  std::vector<std::uint8_t> indexes_;
};

std::string KeyPacket(std::uint16_t key_code);
// The key of a kKey packet; nullopt for another packet.
std::optional<std::uint16_t> KeyOfPacket(std::string_view packet);

}  // namespace kv::host::seat
