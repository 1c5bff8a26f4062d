// SPDX-License-Identifier: Apache-2.0
#include "machine/ega_adapter.h"

#include <sys/mman.h>

#include <new>

namespace kv::machine {

namespace {

// I/O ports of the adapter (colour addressing).
constexpr std::uint16_t kAttributePort = 0x3C0;      // index/data, one flip-flop
constexpr std::uint16_t kAttributeReadPort = 0x3C1;  // VGA: reads the selected register
constexpr std::uint16_t kSequencerIndex = 0x3C4;
constexpr std::uint16_t kSequencerData = 0x3C5;
constexpr std::uint16_t kDacWriteIndex = 0x3C8;
constexpr std::uint16_t kDacData = 0x3C9;
constexpr std::uint16_t kGcIndex = 0x3CE;
constexpr std::uint16_t kGcData = 0x3CF;
constexpr std::uint16_t kInputStatus1 = 0x3DA;

constexpr std::uint8_t kSequencerMapMask = 2;
// Input status 1: bit 0 display disabled (retrace), bit 3 vertical retrace.
constexpr std::uint8_t kRetraceBits = 0x09;

// The EGA's power-on palette: the 16 colours of the enhanced monitor in
// rgbRGB form (brown at 6).
constexpr std::array<std::uint8_t, 16> kDefaultPalette = {0,  1,  2,  3,  4,  5,  20, 7,
                                                          56, 57, 58, 59, 60, 61, 62, 63};

std::uint8_t RotateRight(std::uint8_t value, int count) {
  count &= 7;
  if (count == 0) return value;
  return static_cast<std::uint8_t>(value >> count | value << (8 - count));
}

std::uint8_t Expand(int bit) {
  return bit ? 0xFF : 0x00;
}

// A byte in each of the four planes' lanes of a 32-bit word.
std::uint32_t Spread(std::uint8_t byte) {
  return byte * 0x01010101u;
}

// Bits 0-3 of the value spread over the lanes: lane n is 0xFF where bit n
// is set.
constexpr std::array<std::uint32_t, 16> kPlaneLanes = [] {
  std::array<std::uint32_t, 16> lanes{};
  for (std::uint32_t bits = 0; bits < 16; ++bits) {
    for (int plane = 0; plane < 4; ++plane) {
      if (bits >> plane & 1) lanes[bits] |= 0xFFu << (8 * plane);
    }
  }
  return lanes;
}();

std::uint32_t ExpandPlanes(std::uint8_t bits) {
  return kPlaneLanes[bits & 0x0F];
}

std::uint32_t PackPlanes(const std::array<std::uint8_t, 4>& bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

}  // namespace

PlaneMemory::PlaneMemory() {
  // Private anonymous pages read as zero until written.
  void* pages =
      ::mmap(nullptr, sizeof(Planes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  planes_ = static_cast<Planes*>(pages);
}

PlaneMemory::~PlaneMemory() {
  ::munmap(planes_, sizeof(Planes));
}

void PlaneMemory::Clear() {
  // Dropped private anonymous pages read as zero again.
  if (::madvise(planes_, sizeof(Planes), MADV_DONTNEED) != 0) {
    for (auto& plane : *planes_) plane.fill(0);
  }
}

void EgaAdapter::Reset() {
  plane_memory_.Clear();
  // The BIOS's resting register values: set/reset off, no rotation and
  // replace, read map 0, write mode 0 / read mode 0, graphics memory at
  // 0xA0000 (64 KiB) in graphics mode, all planes compared, bit mask open.
  gc_ = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF};
  gc_index_ = 0;
  seq_index_ = 0;
  map_mask_ = 0x0F;
  latches_ = {};
  palette_ = kDefaultPalette;
  attribute_flip_flop_ = false;
  attribute_index_ = 0;
  input_status_ = 0;
  ResetDac();
  MarkAllDirty();
}

std::uint8_t EgaAdapter::CpuRead(std::uint16_t offset) {
  // Every CPU read loads all four latches from the addressed byte.
  for (int plane = 0; plane < 4; ++plane) latches_[plane] = planes[plane][offset];
  const std::uint8_t mode = gc_[static_cast<int>(GcRegister::Mode)];
  if (!(mode & 0x08)) {
    // Read mode 0: the byte of the plane named by read map select (bits 0-1).
    return latches_[gc_[static_cast<int>(GcRegister::ReadMapSelect)] & 3];
  }
  // Read mode 1: a bit is 1 where the pixel's colour equals colour compare
  // in every plane enabled in colour don't care (planes not enabled match
  // always).
  const std::uint8_t compare = gc_[static_cast<int>(GcRegister::ColourCompare)];
  const std::uint8_t care = gc_[static_cast<int>(GcRegister::ColourDontCare)];
  std::uint8_t differ = 0;
  for (int plane = 0; plane < 4; ++plane) {
    if (care >> plane & 1) differ |= latches_[plane] ^ Expand(compare >> plane & 1);
  }
  return static_cast<std::uint8_t>(~differ);
}

void EgaAdapter::CpuWrite(std::uint16_t offset, std::uint8_t value) {
  const std::uint8_t mode = gc_[static_cast<int>(GcRegister::Mode)];
  const std::uint8_t rotate = gc_[static_cast<int>(GcRegister::DataRotate)];
  const std::uint8_t set_reset = gc_[static_cast<int>(GcRegister::SetReset)];
  const std::uint8_t enable_set_reset = gc_[static_cast<int>(GcRegister::EnableSetReset)];
  std::uint8_t bit_mask = gc_[static_cast<int>(GcRegister::BitMask)];
  const int function = rotate >> 3 & 3;  // 0 replace, 1 AND, 2 OR, 3 XOR
  const std::uint8_t rotated = RotateRight(value, rotate & 7);
  const int write_mode = mode & 3;

  // The four planes are worked on side by side, plane n in byte n of a
  // 32-bit word: every step below is the same for each plane.
  const std::uint32_t latch = PackPlanes(latches_);
  std::uint32_t result = latch;
  // Write mode 1: the latches are written back as they are; rotation,
  // function and bit mask take no part.
  if (write_mode != 1) {
    std::uint32_t data = 0;
    switch (write_mode) {
      case 0: {
        // Write mode 0: the rotated CPU byte, or for planes enabled in
        // enable set/reset the set/reset bit spread over all 8 pixels.
        const std::uint32_t enabled = ExpandPlanes(enable_set_reset);
        data = (enabled & ExpandPlanes(set_reset)) | (~enabled & Spread(rotated));
        break;
      }
      case 2:
        // Write mode 2: CPU bit n (unrotated) is the colour of plane n.
        data = ExpandPlanes(value);
        break;
      default:
        // Write mode 3 (VGA): the rotated CPU byte ANDed with the bit mask
        // is the mask; the set/reset register gives every plane's colour.
        bit_mask &= rotated;
        data = ExpandPlanes(set_reset);
        break;
    }
    // The ALU combines the data with the latch by function select.
    switch (function) {
      case 1:
        data &= latch;
        break;
      case 2:
        data |= latch;
        break;
      case 3:
        data ^= latch;
        break;
      default:
        break;
    }
    // The bit mask takes the result where set and the latch elsewhere.
    const std::uint32_t mask = Spread(bit_mask);
    result = (data & mask) | (latch & ~mask);
  }

  // The sequencer's map mask decides which planes take the write.
  const std::uint32_t before =
      std::uint32_t{planes[0][offset]} | std::uint32_t{planes[1][offset]} << 8 |
      std::uint32_t{planes[2][offset]} << 16 | std::uint32_t{planes[3][offset]} << 24;
  const std::uint32_t taken = ExpandPlanes(map_mask_);
  const std::uint32_t after = (result & taken) | (before & ~taken);
  if (after == before) return;
  for (int plane = 0; plane < 4; ++plane) {
    planes[plane][offset] = static_cast<std::uint8_t>(after >> (8 * plane));
  }
  MarkRowDirty(offset);
}

void EgaAdapter::PortWrite(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kGcIndex:
      gc_index_ = value & 0x0F;
      break;
    case kGcData:
      if (gc_index_ < gc_.size()) gc_[gc_index_] = value;
      break;
    case kSequencerIndex:
      seq_index_ = value & 0x07;
      break;
    case kSequencerData:
      // Only the map mask (index 2, bits 0-3) has a part in this model.
      if (seq_index_ == kSequencerMapMask) map_mask_ = value & 0x0F;
      break;
    case kAttributePort:
      // One port for index and data: a flip-flop alternates between them.
      // Index bits 0-4 select the register; registers 0-15 are the palette,
      // 6 bits each.
      if (!attribute_flip_flop_) {
        attribute_index_ = value & 0x1F;
      } else if (attribute_index_ < 16) {
        SetPalette(attribute_index_, value);
      }
      attribute_flip_flop_ = !attribute_flip_flop_;
      break;
    case kDacWriteIndex:
      // Writing the index starts a new entry at its red component.
      dac_write_index_ = value;
      dac_component_ = 0;
      break;
    case kDacData:
      // Red, green, blue, 6 bits each; after blue the index moves on.
      dac_[dac_write_index_][dac_component_] = value & 0x3F;
      palette_dirty = true;
      if (++dac_component_ == 3) {
        dac_component_ = 0;
        ++dac_write_index_;
      }
      break;
    default:
      break;
  }
}

std::uint8_t EgaAdapter::PortRead(std::uint16_t port) {
  switch (port) {
    case kGcIndex:
      return gc_index_;
    case kGcData:
      // The VGA reads its graphics controller registers back.
      return gc_index_ < gc_.size() ? gc_[gc_index_] : 0xFF;
    case kSequencerIndex:
      return seq_index_;
    case kSequencerData:
      return seq_index_ == kSequencerMapMask ? map_mask_ : 0xFF;
    case kAttributePort:
      return attribute_index_;
    case kAttributeReadPort:
      return attribute_index_ < 16 ? palette_[attribute_index_] : 0xFF;
    case kDacWriteIndex:
      return dac_write_index_;
    case kInputStatus1:
      // Reading input status 1 resets the attribute flip-flop to index.
      // The retrace bits alternate, so a loop that waits for a retrace to
      // begin or end comes through.
      attribute_flip_flop_ = false;
      input_status_ ^= kRetraceBits;
      return input_status_;
    default:
      return 0xFF;
  }
}

void EgaAdapter::SetPalette(int index, std::uint8_t value) {
  palette_[index & 0x0F] = value & 0x3F;
  palette_dirty = true;
}

void EgaAdapter::SetDac(int index, std::array<std::uint8_t, 3> rgb) {
  for (auto& component : rgb) component &= 0x3F;
  dac_[index & 0xFF] = rgb;
  palette_dirty = true;
}

void EgaAdapter::ResetDac() {
  // Entry n of the first 64 shows rgbRGB value n: bits 0-2 blue, green, red
  // at two thirds (42), bits 3-5 the same at one third (21).
  for (int n = 0; n < 256; ++n) {
    if (n >= 64) {
      dac_[n] = {0, 0, 0};
      continue;
    }
    auto level = [n](int high_bit, int low_bit) {
      return static_cast<std::uint8_t>((n >> high_bit & 1) * 42 + (n >> low_bit & 1) * 21);
    };
    dac_[n] = {level(2, 5), level(1, 4), level(0, 3)};
  }
  dac_write_index_ = 0;
  dac_component_ = 0;
  palette_dirty = true;
}

std::uint8_t EgaAdapter::PixelIndex(int x, int y) const {
  if (x < 0 || x >= 8 * kBytesPerRow || y < 0) return 0;
  const std::uint32_t offset = std::uint32_t(y) * kBytesPerRow + std::uint32_t(x) / 8;
  if (offset >= kPlaneBytes) return 0;
  const int bit = 7 - (x & 7);
  std::uint8_t colour = 0;
  for (int plane = 0; plane < 4; ++plane) colour |= (planes[plane][offset] >> bit & 1) << plane;
  return colour;
}

void EgaAdapter::SetPixelIndex(int x, int y, std::uint8_t colour) {
  if (x < 0 || x >= 8 * kBytesPerRow || y < 0) return;
  const std::uint32_t offset = std::uint32_t(y) * kBytesPerRow + std::uint32_t(x) / 8;
  if (offset >= kPlaneBytes) return;
  const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
  for (int plane = 0; plane < 4; ++plane) {
    if (colour >> plane & 1) {
      planes[plane][offset] |= mask;
    } else {
      planes[plane][offset] &= static_cast<std::uint8_t>(~mask);
    }
  }
  MarkRowDirty(static_cast<std::uint16_t>(offset));
}

}  // namespace kv::machine
