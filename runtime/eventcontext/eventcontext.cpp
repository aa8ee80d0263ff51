// The event-context chain: frames pushed and popped in nested order; each
// frame points to the enclosing one, so eventcontext_get gives the innermost
// and a reader walks outwards.
#include "eventcontext/eventcontext.hpp"
#include "core/internal.hpp"

namespace orn::rt {
namespace {
orn_eventcontext *innermost = nullptr;
}

void eventcontext_reset() {
    while (innermost) {
        orn_eventcontext *f = innermost;
        innermost = f->next;
        delete f;
    }
}

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

ORN_API void eventcontext_begin(long kind, long subtype, long value, void *object) {
    innermost = new orn_eventcontext{kind, subtype, value, object, innermost};
}

ORN_API void eventcontext_end(void) {
    if (!api_check(innermost != nullptr, "eventcontext_end", "no frame to end")) return;
    orn_eventcontext *f = innermost;
    innermost = f->next;
    delete f;
}

ORN_API orn_eventcontext *eventcontext_get(void) { return innermost; }

} // extern "C"
