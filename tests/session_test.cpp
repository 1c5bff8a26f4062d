// SPDX-License-Identifier: Apache-2.0
#include "platform/session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "machine/machine.h"
#include "platform/dos_files.h"
#include "platform/dos_memory.h"
#include "tests/support/machine_fixture.h"

namespace kv::platform {
namespace {

// Checks what a Session ties to its machine and what its end lets go. While one lasts, the DOS
// file and memory services act on its machine; when it ends, the binding, the current folder, the
// open files and the memory blocks go with it. The tests therefore hold sessions in inner scopes
// and look at the state afterwards or from a second session.
TEST(SessionTest, TheServicesActOnTheMachineOnlyWhileTheSessionLasts) {
  machine::Machine pc;
  {
    const Session session(pc);
    EXPECT_EQ(&machine::Bound(), &pc);
  }
  EXPECT_EQ(machine::detail::bound_machine, nullptr);
}

TEST(SessionTest, NoFileOrMemoryBlockOfOneSessionReachesTheNext) {
  const std::filesystem::path folder = kv::testing::MakeTempFolder();
  machine::Machine pc;
  std::uint16_t first_block = 0;
  {
    const Session session(pc);
    SetCurrentFolder(folder);
    // DOS keeps handles 0 to 4 for its standard devices, so the first file gets 5.
    EXPECT_EQ(CreateFile("A.TXT", 0), 5);
    EXPECT_EQ(CreateFile("B.TXT", 0), 6);
    const AllocationResult block = AllocateParagraphs(100);
    ASSERT_TRUE(block.granted);
    first_block = block.segment;
  }
  {
    const Session session(pc);
    // The folder setting is forgotten with the files.
    EXPECT_EQ(OpenFile("B.TXT", OpenMode::ReadOnly), -1);
    SetCurrentFolder(folder);
    // Handle 5 again: the first session left both 5 and 6 open, and its end freed them.
    EXPECT_EQ(OpenFile("B.TXT", OpenMode::ReadOnly), 5);
    const AllocationResult block = AllocateParagraphs(100);
    ASSERT_TRUE(block.granted);
    EXPECT_EQ(block.segment, first_block);
  }
  std::filesystem::remove_all(folder);
}

TEST(SessionTest, ALaterSessionTakesTheServicesOverFromAnEarlierOne) {
  const std::filesystem::path folder = kv::testing::MakeTempFolder();
  machine::Machine first;
  machine::Machine second;
  // Held by pointer so that it can end while the later session is still in force.
  auto earlier = std::make_unique<Session>(first);
  {
    const Session later(second);
    SetCurrentFolder(folder);
    EXPECT_EQ(CreateFile("A.TXT", 0), 5);
    earlier.reset();
    EXPECT_EQ(&machine::Bound(), &second);
    EXPECT_EQ(CreateFile("B.TXT", 0), 6) << "the earlier session's end closed the files";
  }
  EXPECT_EQ(machine::detail::bound_machine, nullptr);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kv::platform
