// SPDX-License-Identifier: Apache-2.0
// The lesson's script and styles (web/pages/), compiled in once for both
// monitors: the class server's and kvaltool's lab monitor.
#pragma once

#include <span>

#include "web/static_files.h"

namespace kv::web::embedded {

extern const std::span<const StaticFile> kLessonPages;

}  // namespace kv::web::embedded
