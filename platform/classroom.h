// SPDX-License-Identifier: Apache-2.0
// How the station meets a class, as the host sets it: the written
// behaviour, or a private classroom, where the next candidate never sees
// the last one's table and nobody sees the persons list.
#pragma once

namespace kv::platform {

void SetPrivateClassroom(bool on);
// false unless the host asked for it.
bool PrivateClassroom();

void ResetClassroom();

}  // namespace kv::platform
