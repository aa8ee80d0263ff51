// vexilstorage: interpolation between two presets. A client's default_interp
// names a curve that maps the fraction of the way (0 to 1) to a weight, how
// much of the second preset's value is taken; the values are then blended by
// that weight. See docs/host-patchers.md for the curves and their parameters.
#include "classes/vexilstorage.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orn::rt::storage {
namespace {

struct Curves {
    orn_symbol *off, *linear, *thresh, *ithresh, *pow, *exp, *table;
};
Curves g_curves{};

// The curve's parameter as a number, or fallback when it is missing or not a finite number.
double parameter_or(const orn_atom *p, double fallback) {
    if (!p || (p->a_type != ORN_ATOM_LONG && p->a_type != ORN_ATOM_FLOAT)) return fallback;
    double v = atom_getfloat(p);
    return std::isfinite(v) ? v : fallback;
}

// The weight read from a table: the atom array registered under the
// parameter's name, its entries (weights from 0 to 1) spread evenly over
// the fractions 0..1 and read with straight lines between them. False when there is no such table of numbers.
bool table_weight(const orn_atom *p, double f, double *w) {
    if (!p || p->a_type != ORN_ATOM_SYM) return false;
    orn_atomarray *table = arrayobj_findregistered_retain(p->a_w.w_sym);
    if (!table) return false;
    long n = 0;
    orn_atom *atoms = nullptr;
    bool ok = atomarray_getatoms(table, &n, &atoms) == ORN_ERR_NONE && n > 0 && atoms;
    for (long i = 0; ok && i < n; ++i)
        ok = atoms[i].a_type == ORN_ATOM_LONG || atoms[i].a_type == ORN_ATOM_FLOAT;
    if (ok) {
        double at = f * double(n - 1);
        long i = std::min(long(at), n - 1);
        long j = std::min(i + 1, n - 1);
        double a = atom_getfloat(&atoms[i]), b = atom_getfloat(&atoms[j]);
        *w = a + (b - a) * (at - double(i));
    }
    arrayobj_release(table);
    return ok;
}

bool is_number(const orn_atom &a) { return a.a_type == ORN_ATOM_LONG || a.a_type == ORN_ATOM_FLOAT; }

// An integer blend, rounded to the nearest integer and kept within the integer range.
orn_long blend_integer(orn_long a, orn_long b, double w) {
    double v = std::round(double(a) + (double(b) - double(a)) * w);
    constexpr double lo = double(std::numeric_limits<orn_long>::min());
    constexpr double hi = double(std::numeric_limits<orn_long>::max());
    if (!(v > lo)) return std::numeric_limits<orn_long>::min();
    if (!(v < hi)) return std::numeric_limits<orn_long>::max();
    return orn_long(v);
}

} // namespace

void interp_init() {
    g_curves = {gensym("off"), gensym("linear"), gensym("thresh"), gensym("ithresh"),
                gensym("pow"), gensym("exp"),    gensym("table")};
}

double interp_weight(orn_symbol *mode, const orn_atom *parameter, double f) {
    f = std::clamp(f, 0.0, 1.0);
    const Curves &c = g_curves;
    if (mode == c.off) return f >= 1.0 ? 1.0 : 0.0;
    if (mode == c.thresh) return f >= std::clamp(parameter_or(parameter, 0.5), 0.0, 1.0) ? 1.0 : 0.0;
    if (mode == c.ithresh) return f >= 1.0 - std::clamp(parameter_or(parameter, 0.5), 0.0, 1.0) ? 1.0 : 0.0;
    if (mode == c.pow) {
        double e = parameter_or(parameter, 2.0);
        return std::pow(f, e > 0.0 ? e : 2.0);
    }
    if (mode == c.exp) {
        // (e^(k f) - 1) / (e^k - 1): a curve that starts slowly for k > 0 and fast for k < 0.
        double k = std::clamp(parameter_or(parameter, 2.0), -100.0, 100.0);
        if (std::fabs(k) < 1e-9) return f;
        return std::expm1(k * f) / std::expm1(k);
    }
    double w = f;
    if (mode == c.table && table_weight(parameter, f, &w)) return std::clamp(w, 0.0, 1.0);
    return f; // "linear", and "table" without a table
}

std::vector<orn_atom> interp_value(const std::vector<orn_atom> &a, const std::vector<orn_atom> &b, double w) {
    if (w <= 0.0) return a;
    if (w >= 1.0) return b;
    bool numbers = a.size() == b.size();
    for (size_t i = 0; numbers && i < a.size(); ++i)
        numbers = is_number(a[i]) && is_number(b[i]);
    if (!numbers) return w >= 0.5 ? b : a;
    std::vector<orn_atom> out(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].a_type == ORN_ATOM_LONG && b[i].a_type == ORN_ATOM_LONG)
            atom_setlong(&out[i], blend_integer(a[i].a_w.w_long, b[i].a_w.w_long, w));
        else
            atom_setfloat(&out[i], atom_getfloat(&a[i]) + (atom_getfloat(&b[i]) - atom_getfloat(&a[i])) * w);
    }
    return out;
}

} // namespace orn::rt::storage
