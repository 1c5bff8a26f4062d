// SPDX-License-Identifier: Apache-2.0
// Drawing a test's tasks at random, loading one task record at a time into
// a block of its own, and the dialog when memory runs short.
#pragma once

#include <cstdint>

#include "memory/paragraph_allocator.h"

namespace kv::program {

// The size in bytes of the record that the last LoadTask granted.
inline std::uint16_t LoadedRecordBytes = 0;

void PickTasks(std::int16_t first_entry);
// The record of entry i's task in a block of its own, or NoBlock with the
// record's size in the entry's Seconds.
FarBlock LoadTask(std::int16_t entry);
// -1 on Esc; 0 after drawing entries i and on anew.
std::int16_t AllocationFailureDialog(std::int16_t entry);

// How many bytes of a read of `requested` bytes arrived, from the result of
// ReadLibraryBytes; a short read or an error leaves fewer (0 on an error),
// so a record is only the bytes that are really there.
std::uint16_t BytesArrived(std::int16_t read_result, std::uint16_t requested);

void ResetTaskSelection();

}  // namespace kv::program
