// SPDX-License-Identifier: Apache-2.0
#include "machine/memory.h"

#include <sys/mman.h>

#include <new>

namespace kv::machine {

RamBytes::RamBytes() {
  // Private anonymous pages read as zero until written.
  void* pages = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  bytes_ = static_cast<std::uint8_t*>(pages);
}

RamBytes::~RamBytes() {
  ::munmap(bytes_, kSize);
}

}  // namespace kv::machine
