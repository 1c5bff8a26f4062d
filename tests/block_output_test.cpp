// SPDX-License-Identifier: Apache-2.0
#include "tools/files/block_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

namespace kv::tools {
namespace {

// Numbers come out as the stream writes them; text that fills several
// blocks arrives whole and in order.
TEST(BlockOutputTest, WritesWhatTheStreamWouldInOrder) {
  std::ostringstream expected;
  std::ostringstream written;
  {
    BlockOutput out(written);
    for (int k = 0; k < 5000; ++k) {
      const auto small = static_cast<std::int16_t>(k * 37 - 30000);
      const std::size_t big = std::numeric_limits<std::size_t>::max() - static_cast<std::size_t>(k);
      out << "task " << k << ": " << small << " " << big << " "
          << std::numeric_limits<std::int64_t>::min() << " " << std::string(k % 50, 'x') << "\n";
      expected << "task " << k << ": " << small << " " << big << " "
               << std::numeric_limits<std::int64_t>::min() << " " << std::string(k % 50, 'x')
               << "\n";
    }
    EXPECT_GT(written.str().size(), 0u);  // whole blocks went out on the way
  }
  EXPECT_GT(expected.str().size(), 2 * BlockOutput::kBlockBytes);
  EXPECT_EQ(written.str(), expected.str());
}

}  // namespace
}  // namespace kv::tools
