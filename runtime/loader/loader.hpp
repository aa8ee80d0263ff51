// Module loading.
#pragma once

namespace orn::rt {
// Forgets which modules ran ext_main in this session (their libraries stay open).
void loader_reset();
} // namespace orn::rt
