// The event-context chain: frames pushed and popped in nested order; each
// frame points to the enclosing one, so eventcontext_get gives the innermost
// and a reader walks outwards.
#include "eventcontext/eventcontext.hpp"
#include "core/internal.hpp"

namespace orn::rt {
namespace {
orn_eventcontext *innermost = nullptr;
// Ended frames, linked through next, for the next frames to begin: a frame
// begins and ends around nearly every stored value.
orn_eventcontext *spare = nullptr;

// The first frames, before any is spare: out of line, so that beginning a
// frame with a spare one (every frame but the first few) saves no register.
__attribute__((noinline)) void begin_new(long kind, long subtype, long value, void *object) {
    innermost = new orn_eventcontext{kind, subtype, value, object, innermost};
}

void retire(orn_eventcontext *f) {
    *f = orn_eventcontext{};
    f->next = spare;
    spare = f;
}
} // namespace

void eventcontext_reset() {
    while (innermost) {
        orn_eventcontext *f = innermost;
        innermost = f->next;
        retire(f);
    }
    while (spare) {
        orn_eventcontext *f = spare;
        spare = f->next;
        delete f;
    }
}

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

ORN_API void eventcontext_begin(long kind, long subtype, long value, void *object) {
    orn_eventcontext *f = spare;
    if (!f) return begin_new(kind, subtype, value, object);
    spare = f->next;
    *f = orn_eventcontext{kind, subtype, value, object, innermost};
    innermost = f;
}

ORN_API void eventcontext_end(void) {
    if (__builtin_expect(!innermost, 0)) {
        api_refuse("eventcontext_end", "no frame to end", 0);
        return;
    }
    orn_eventcontext *f = innermost;
    innermost = f->next;
    retire(f);
}

ORN_API orn_eventcontext *eventcontext_get(void) { return innermost; }

} // extern "C"
