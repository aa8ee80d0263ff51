// Build check: orn_method_cast in C++ takes every kind of routine a module
// hands the host (plain, noexcept, with C linkage, with up to seven
// parameters, by name or by address) without a cast or a warning of its own,
// also when the headers are included inside an extern "C" block.
extern "C" {
#include <host/host.h>
}

namespace {

void *plain(void *x) { return x; }
void noexcept_routine(void *, orn_long) noexcept {}
orn_err seven(void *, void *, void *, void *, void *, void *, void *) { return ORN_ERR_NONE; }

} // namespace

extern "C" void c_linkage(void *, orn_symbol *, long, orn_atom *) {}

orn_method orn_header_check_method_cast[] = {
    orn_method_cast(plain), orn_method_cast(&plain),    orn_method_cast(noexcept_routine),
    orn_method_cast(seven), orn_method_cast(c_linkage), orn_method_cast(method_true),
};
