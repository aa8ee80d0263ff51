// Benchmarks of the value path, of a storage recall and of opening a patch,
// each set against the host's own floor: one integer through one
// pass-through object. Every figure and ratio comes from the same run; after
// the runs the program prints one table of figures, targets and results.
//
// The pass-through and the sink are classes of this program, registered with
// the host API like any module's classes, so the host's own classes stay as
// they are.
#include "support/large_patches.h"

#include <benchmark/benchmark.h>
#include <host/host.h>
#include <orn/runtime.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- the pass-through and the sink -------------------------------------------

struct Hop {
    orn_object ob;
    orn_outlet *out;
};

struct Sink {
    orn_object ob;
};

orn_class *g_hop_class = nullptr;
orn_class *g_sink_class = nullptr;
long g_received = 0; // messages the sinks took
orn_long g_last = 0; // the first number of the last one

void *hop_new(orn_symbol *, long, orn_atom *) {
    auto *x = static_cast<Hop *>(object_alloc(g_hop_class));
    if (x) x->out = outlet_new(x, nullptr);
    return x;
}

void hop_int(Hop *x, orn_long v) { outlet_int(x->out, v); }

void *sink_new(orn_symbol *, long, orn_atom *) { return object_alloc(g_sink_class); }

void sink_int(Sink *, orn_long v) {
    ++g_received;
    g_last = v;
}

void sink_float(Sink *, double v) {
    ++g_received;
    g_last = orn_long(v);
}

void sink_message(Sink *, orn_symbol *, long argc, orn_atom *argv) {
    ++g_received;
    g_last = argc > 0 ? atom_getlong(argv) : 0;
}

void register_bench_classes() {
    orn_common_symbols *cs = common_symbols_gettable();
    g_hop_class =
        class_new("bench.hop", orn_method_cast(hop_new), nullptr, sizeof(Hop), nullptr, ORN_ARG_GIMME, 0);
    class_addmethod(g_hop_class, orn_method_cast(hop_int), "int", ORN_ARG_LONG, 0);
    class_register(cs->s_box, g_hop_class);

    g_sink_class =
        class_new("bench.sink", orn_method_cast(sink_new), nullptr, sizeof(Sink), nullptr, ORN_ARG_GIMME, 0);
    class_addmethod(g_sink_class, orn_method_cast(sink_int), "int", ORN_ARG_LONG, 0);
    class_addmethod(g_sink_class, orn_method_cast(sink_float), "float", ORN_ARG_FLOAT, 0);
    class_addmethod(g_sink_class, orn_method_cast(sink_message), "list", ORN_ARG_GIMME, 0);
    class_addmethod(g_sink_class, orn_method_cast(sink_message), "anything", ORN_ARG_GIMME, 0);
    class_register(cs->s_box, g_sink_class);
}

// ---- a fresh host for each benchmark ---------------------------------------------

struct Host {
    void *top = nullptr;
    bool ok = false;

    Host() {
        orn::runtime_init();
        orn::console_set_echo(false);
        ok = orn::load_module(VEXIL_MODULE_PATH);
        register_bench_classes();
        top = orn::patcher_new("bench");
    }
    ~Host() { orn::runtime_shutdown(); }
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // The first console error since the host started, or "".
    static std::string first_error() {
        for (const orn::ConsoleLine &l : orn::console_lines())
            if (l.kind == orn::ConsoleKind::Error) return l.label.empty() ? l.text : l.label + ": " + l.text;
        return "";
    }
};

orn_atom long_atom(orn_long v) {
    orn_atom a{};
    atom_setlong(&a, v);
    return a;
}

// Skips the benchmark when the set-up went wrong: a host error, or a probe
// message that did not reach the sink.
bool ready(benchmark::State &state, const Host &host, void *box, orn_symbol *sel, long argc, orn_atom *argv) {
    std::string err = host.ok ? Host::first_error() : "the module did not load";
    if (err.empty() && box) {
        long before = g_received;
        orn::box_send(box, sel, argc, argv);
        if (g_received != before + 1) err = "the probe message did not reach the sink";
    }
    if (err.empty()) return true;
    state.SkipWithError(err.c_str());
    return false;
}

// ---- what is measured -----------------------------------------------------------

// The work each benchmark measures, one call an iteration, and nothing else:
// `bash scripts/bench.sh instructions` counts the instructions of these
// routines alone (callgrind, --toggle-collect='*measured_*').

// One message into a box.
[[gnu::noinline, gnu::noclone]] void measured_send(void *box, orn_symbol *selector, long argc,
                                                   orn_atom *argv) {
    orn::box_send(box, selector, argc, argv);
}

// One recall by a storage object, until the host's queues are empty.
[[gnu::noinline, gnu::noclone]] void measured_recall(void *storage, orn_symbol *s_recall, orn_atom *preset) {
    orn::box_send(storage, s_recall, 1, preset);
    orn::service_queues();
}

// Opening a patch file, until the host's queues are empty.
[[gnu::noinline, gnu::noclone]] void *measured_load(const std::string &path) {
    void *patcher = orn::patch_load_file(path);
    orn::service_queues();
    return patcher;
}

// Closing it again, until the host's queues are empty (counted, not timed).
[[gnu::noinline, gnu::noclone]] void measured_close(void *patcher) {
    orn::patcher_free(patcher);
    orn::service_queues();
}

// Sends the integers 0..255 in turn to box's left inlet.
void send_ints(benchmark::State &state, void *box) {
    orn_symbol *s_int = common_symbols_gettable()->s_int;
    orn_long i = 0;
    for (auto _ : state) {
        orn_atom a = long_atom(i++ & 255);
        measured_send(box, s_int, 1, &a);
        benchmark::DoNotOptimize(g_last);
    }
}

// A box whose left outlet is cabled to a new sink.
void *into_sink(void *patcher, void *box) {
    void *sink = orn::patcher_newbox(patcher, "bench.sink");
    orn::patcher_connect(box, 0, sink, 0);
    return box;
}

// ---- one message through one object -------------------------------------------

// A number box named num in a subpatcher sub of the top patcher.
void make_target(Host &host) {
    void *sub_box = orn::patcher_newbox(host.top, "patcher sub", "sub");
    orn::patcher_newbox(orn::box_subpatcher(sub_box), "number", "num");
}

// Integers sent into the box made from `measured`, whose left outlet is cabled
// to a sink; made after the number box target (when asked for) and the box
// made from `first` (when given).
struct IntPath {
    bool target;
    const char *first;
    const char *measured;
};

void int_path(benchmark::State &state, const IntPath &p) {
    Host host;
    if (p.target) make_target(host);
    if (p.first) orn::patcher_newbox(host.top, p.first);
    void *box = into_sink(host.top, orn::patcher_newbox(host.top, p.measured));
    orn::service_queues();
    orn_atom probe = long_atom(1);
    if (!ready(state, host, box, common_symbols_gettable()->s_int, 1, &probe)) return;
    send_ints(state, box);
}

// The host's floor: the pass-through object.
void BM_Hop_Int(benchmark::State &state) { int_path(state, {false, nullptr, "bench.hop"}); }

void BM_Unbound_Int(benchmark::State &state) { int_path(state, {false, nullptr, "vexil v @thru 1"}); }

void BM_Unbound_List(benchmark::State &state) {
    Host host;
    void *v = into_sink(host.top, orn::patcher_newbox(host.top, "vexil v @thru 1"));
    orn::service_queues();
    orn_symbol *s_list = common_symbols_gettable()->s_list;
    orn_atom list[3] = {long_atom(1), long_atom(2), long_atom(3)};
    if (!ready(state, host, v, s_list, 3, list)) return;
    orn_long i = 0;
    for (auto _ : state) {
        list[0] = long_atom(i++ & 255);
        measured_send(v, s_list, 3, list);
        benchmark::DoNotOptimize(g_last);
    }
}

// Bound by value to the number box, through the module's own path search.
void BM_Bound_Value(benchmark::State &state) { int_path(state, {true, nullptr, "vexil v sub:num @thru 1"}); }

// Bound to the number box's attribute max, through the host's path form.
void BM_Bound_Attribute(benchmark::State &state) {
    int_path(state, {true, nullptr, "vexil v sub/num@max @thru 1"});
}

// a bound by value to b, which is bound by value to the number box.
void BM_Chain_Value(benchmark::State &state) {
    int_path(state, {true, "vexil b sub:num @thru 1", "vexil a b @thru 1"});
}

// ---- patches of many instances ----------------------------------------------------

using vexil_test::Layout;
using vexil_test::patch_text;

// The vexil boxes of a patcher and of all its subpatchers, depth first.
void collect_vexils(void *patcher, std::vector<void *> *out) {
    orn_symbol *vexil = gensym("vexil");
    for (void *box = jpatcher_get_firstobject(patcher); box; box = jbox_get_nextobject(box)) {
        if (jbox_get_ornclass(box) == vexil) out->push_back(box);
        void *object = jbox_get_object(box);
        if (!object) continue;
        long index = 0;
        while (void *sub = object_subpatcher(object, &index, nullptr))
            collect_vexils(sub, out);
    }
}

void set_items(benchmark::State &state, long n) {
    state.counters["n"] = double(n);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

// Recall: the storage object at the top recalls presets 1 and 2 in turn into
// n instances (each preset holds a different value for every instance).
void recall(benchmark::State &state, Layout layout) {
    long n = long(state.range(0));
    Host host;
    void *patcher = orn::patch_load_text(patch_text(layout, n), "recall.json");
    orn::service_queues();
    void *storage = patcher ? jpatcher_get_firstobject(patcher) : nullptr;
    std::vector<void *> vexils;
    if (patcher) collect_vexils(patcher, &vexils);
    orn_symbol *s_store = gensym("store"), *s_recall = gensym("recall"),
               *s_int = common_symbols_gettable()->s_int;
    orn_atom presets[2] = {long_atom(1), long_atom(2)};
    if (storage) {
        orn::box_send(storage, s_store, 1, &presets[0]);
        for (size_t i = 0; i < vexils.size(); ++i) {
            orn_atom a = long_atom(orn_long(i) + 1000000);
            orn::box_send(vexils[i], s_int, 1, &a);
        }
        orn::box_send(storage, s_store, 1, &presets[1]);
    }
    if (!ready(state, host, nullptr, nullptr, 0, nullptr)) return;
    if (!storage || long(vexils.size()) != n) {
        state.SkipWithError("the patch did not load");
        return;
    }
    orn::storage_log_clear();
    long turn = 0;
    for (auto _ : state)
        measured_recall(storage, s_recall, &presets[turn++ & 1]);
    set_items(state, n);
}

void BM_Recall_Flat(benchmark::State &state) { recall(state, Layout::Flat); }
void BM_Recall_Spread(benchmark::State &state) { recall(state, Layout::Spread); }

// Load: opening a patch file of n instances with a storage object at the top,
// until the host's queues are empty. Freeing the patcher is not timed.
// Writes the patch of n instances to a file of its own in the temporary folder.
std::filesystem::path write_patch_file(Layout layout, long n) {
    std::string file_name = "vexil_bench_" + std::to_string(getpid());
    file_name += layout == Layout::Flat ? "_flat_" : "_spread_";
    file_name += std::to_string(n) + ".json";
    std::filesystem::path path = std::filesystem::temp_directory_path() / file_name;
    std::ofstream file(path);
    file << patch_text(layout, n);
    return path;
}

void load(benchmark::State &state, Layout layout) {
    long n = long(state.range(0));
    Host host;
    std::filesystem::path path = write_patch_file(layout, n);
    for (auto _ : state) {
        void *patcher = measured_load(path.string());
        state.PauseTiming();
        if (!patcher) {
            state.SkipWithError(("the patch did not load: " + Host::first_error()).c_str());
            break;
        }
        measured_close(patcher);
        orn::storage_log_clear();
        orn::console_clear();
        state.ResumeTiming();
    }
    std::filesystem::remove(path);
    set_items(state, n);
}

void BM_Load_Flat(benchmark::State &state) { load(state, Layout::Flat); }
void BM_Load_Spread(benchmark::State &state) { load(state, Layout::Spread); }

// ---- whole processes ----------------------------------------------------------------

// `orn check` of the patch of n instances, a process of its own: opening the
// patch, letting it settle, checking it and closing it, timed from start to
// exit (real time), with the process's peak resident memory and its
// processor time (which a busy machine moves less than the real time).
void process_check(benchmark::State &state, Layout layout) {
    long n = long(state.range(0));
    std::filesystem::path path = write_patch_file(layout, n);
    std::string modules = std::filesystem::path(VEXIL_MODULE_PATH).parent_path().string();
    std::string patch = path.string();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        pid_t child = fork();
        if (child == 0) {
            freopen("/dev/null", "w", stdout);
            execl(ORN_TOOL_PATH, ORN_TOOL_PATH, "check", patch.c_str(), "--modules", modules.c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        pid_t waited = child > 0 ? wait4(child, &status, 0, &usage) : -1;
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("orn check did not pass the patch");
            break;
        }
        state.SetIterationTime(took.count());
        state.counters["peak_bytes"] = double(usage.ru_maxrss) * 1024;
        auto secs = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        state.counters["cpu_seconds"] = secs(usage.ru_utime) + secs(usage.ru_stime);
    }
    std::filesystem::remove(path);
}

void BM_Process_Check_Flat(benchmark::State &state) { process_check(state, Layout::Flat); }
void BM_Process_Check_Spread(benchmark::State &state) { process_check(state, Layout::Spread); }

// ---- memory ---------------------------------------------------------------------

std::string name(const char *prefix, long i) {
    std::string s = prefix;
    s += std::to_string(i);
    return s;
}

// Bytes one instance (its box, its object and all it keeps) adds, by the
// host's allocation counters and by the whole heap.
void memory(benchmark::State &state, bool bound) {
    constexpr long n = 1000;
    Host host;
    if (bound)
        for (long i = 0; i < n; ++i)
            orn::patcher_newbox(host.top, "number", name("n", i).c_str());
    orn::service_queues();
    int64_t host_before = orn::memory_counters().bytes_live;
    size_t heap_before = mallinfo2().uordblks;
    // One box at a time, each ready before the next, as a user makes them.
    for (long i = 0; i < n; ++i) {
        std::string text = name("vexil v", i);
        if (bound) text += name(" n", i);
        orn::patcher_newbox(host.top, text.c_str());
        orn::service_queues();
    }
    int64_t host_bytes = orn::memory_counters().bytes_live - host_before;
    size_t heap_bytes = mallinfo2().uordblks - heap_before;
    for (auto _ : state)
        benchmark::DoNotOptimize(host_bytes);
    if (!ready(state, host, nullptr, nullptr, 0, nullptr)) return;
    state.counters["host_bytes"] = double(host_bytes) / n;
    state.counters["heap_bytes"] = double(heap_bytes) / n;
}

void BM_Memory_Unbound(benchmark::State &state) { memory(state, false); }
void BM_Memory_Bound(benchmark::State &state) { memory(state, true); }

// ---- the list of benchmarks ---------------------------------------------------------

// Iterations of each benchmark when the instructions are counted
// (--instructions): one run of a fixed count, no repetitions.
constexpr int64_t kCountedMessages = 20000;
constexpr int64_t kCountedRecalls = 4;

void register_benchmarks(bool counted) {
    using Fn = void (*)(benchmark::State &);
    enum Kind { Message, Recall, Load, Memory, Process };
    struct Entry {
        const char *name;
        Fn fn;
        Kind kind;
        long n;
    };
    // The whole processes come first, while this program is small: a child
    // process's peak memory includes what it had when it was forked.
    const Entry entries[] = {
        {"BM_Process_Check_Spread", BM_Process_Check_Spread, Process, 10000},
        {"BM_Process_Check_Flat", BM_Process_Check_Flat, Process, 10000},
        {"BM_Hop_Int", BM_Hop_Int, Message, 0},
        {"BM_Unbound_Int", BM_Unbound_Int, Message, 0},
        {"BM_Unbound_List", BM_Unbound_List, Message, 0},
        {"BM_Bound_Value", BM_Bound_Value, Message, 0},
        {"BM_Bound_Attribute", BM_Bound_Attribute, Message, 0},
        {"BM_Chain_Value", BM_Chain_Value, Message, 0},
        {"BM_Recall_Flat", BM_Recall_Flat, Recall, 1000},
        {"BM_Recall_Flat", BM_Recall_Flat, Recall, 10000},
        {"BM_Recall_Spread", BM_Recall_Spread, Recall, 1000},
        {"BM_Recall_Spread", BM_Recall_Spread, Recall, 10000},
        {"BM_Load_Flat", BM_Load_Flat, Load, 1000},
        {"BM_Load_Flat", BM_Load_Flat, Load, 10000},
        {"BM_Load_Spread", BM_Load_Spread, Load, 1000},
        {"BM_Load_Spread", BM_Load_Spread, Load, 10000},
        {"BM_Memory_Unbound", BM_Memory_Unbound, Memory, 0},
        {"BM_Memory_Bound", BM_Memory_Bound, Memory, 0},
    };
    for (const Entry &e : entries) {
        if (counted && (e.kind == Memory || e.kind == Process)) continue;
        benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark(e.name, e.fn);
        if (e.n) b->Arg(e.n);
        if (e.kind == Recall || e.kind == Load || e.kind == Process) b->Unit(benchmark::kMillisecond);
        if (counted) {
            b->Iterations(e.kind == Message ? kCountedMessages : e.kind == Recall ? kCountedRecalls : 1);
            b->Repetitions(1);
        } else if (e.kind == Memory || e.kind == Process) {
            b->Iterations(1);
            if (e.kind == Process) b->UseManualTime();
        } else if (e.n == 10000 && e.fn == BM_Recall_Flat) {
            // Opening the flat patch of 10,000 takes long, so its recall runs a fixed count.
            b->Iterations(10)->Repetitions(1);
        } else if (e.n == 10000 && e.fn == BM_Load_Flat) {
            b->Iterations(1)->Repetitions(1);
        }
    }
}

// ---- the table ---------------------------------------------------------------------

// Keeps the fastest repetition of each benchmark (CPU time per iteration, in
// nanoseconds) and its counters, and shows the runs as the console reporter
// does (only the summaries when a benchmark runs more than once).
class TableReporter : public benchmark::ConsoleReporter {
  public:
    struct Figure {
        double ns = 0;
        double real_ns = 0; // real time (the time of a whole process)
        std::map<std::string, double> counters;
    };
    std::map<std::string, Figure> figures;

    explicit TableReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        std::vector<Run> shown;
        for (const Run &run : runs) {
            bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate || run.repetitions <= 1 || run.error_occurred) shown.push_back(run);
            if (aggregate || run.error_occurred || run.iterations == 0) continue;
            double ns = run.GetAdjustedCPUTime() * to_ns(run.time_unit);
            std::string name = run.benchmark_name();
            name = name.substr(0, std::min(name.find("/iterations:"), name.find("/repeats:")));
            auto it = figures.find(name);
            double real_ns = run.GetAdjustedRealTime() * to_ns(run.time_unit);
            // The whole processes are timed by the clock (manual time), the rest by the processor.
            bool manual = name.rfind("BM_Process_", 0) == 0;
            if (it == figures.end() || (manual ? real_ns < it->second.real_ns : ns < it->second.ns)) {
                Figure &f = figures[name];
                f.ns = ns;
                f.real_ns = real_ns;
                f.counters.clear();
                for (const auto &[key, counter] : run.counters)
                    f.counters[key] = counter.value;
            }
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }

    static double to_ns(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1;
        }
    }
};

class Table {
  public:
    explicit Table(const TableReporter &r) : r_(r) {}

    const TableReporter::Figure *get(const std::string &name) const {
        auto it = r_.figures.find(name);
        return it == r_.figures.end() ? nullptr : &it->second;
    }

    // CPU time of one iteration, or of one instance for the benchmarks of n instances.
    double time(const std::string &name) const {
        const TableReporter::Figure *f = get(name);
        if (!f) return 0;
        auto n = f->counters.find("n");
        return n == f->counters.end() ? f->ns : f->ns / n->second;
    }

    double real_time(const std::string &name) const {
        const TableReporter::Figure *f = get(name);
        return f ? f->real_ns : 0;
    }

    double counter(const std::string &name, const std::string &key) const {
        const TableReporter::Figure *f = get(name);
        if (!f) return 0;
        auto it = f->counters.find(key);
        return it == f->counters.end() ? 0 : it->second;
    }

    void figure(const std::string &label, double ns) {
        std::string value = "not run";
        if (ns >= 1e6)
            value = number(ns / 1e6, "ms");
        else if (ns >= 1e3)
            value = number(ns / 1e3, "us");
        else if (ns > 0)
            value = number(ns, "ns");
        row(label, value, "", "");
    }

    // A ratio of two figures against its largest allowed value (none: shown only).
    void ratio(const std::string &label, double num, double den, double target) {
        if (num <= 0 || den <= 0) {
            row(label, "not run", target > 0 ? "<= " + number(target, "x") : "", "");
            return;
        }
        double r = num / den;
        std::string result;
        if (target > 0) {
            result = r <= target ? "pass" : "FAIL";
            ++checked_;
            if (r > target) ++failed_;
        }
        row(label, number(r, "x"), target > 0 ? "<= " + number(target, "x") : "", result);
    }

    void bytes(const std::string &label, double value, double target) {
        row(label, value > 0 ? number(value, "B", 0) : "not run",
            target > 0 ? "<= " + number(target, "B", 0) : "", check(value, target));
    }

    void megabytes(const std::string &label, double value, double target) {
        row(label, value > 0 ? number(value / 1e6, "MB") : "not run",
            target > 0 ? "<= " + number(target / 1e6, "MB") : "", check(value, target));
    }

    // A time against its largest allowed value (none: shown only).
    void seconds(const std::string &label, double ns, double target_ns) {
        row(label, ns > 0 ? number(ns / 1e9, "s") : "not run",
            target_ns > 0 ? "<= " + number(target_ns / 1e9, "s") : "", check(ns, target_ns));
    }

    void heading() {
        std::printf("\n%-44s %14s %14s  %s\n", "figure", "value", "target", "result");
        std::printf("%s\n", std::string(82, '-').c_str());
    }

    void close() const {
        std::printf("%s\n", std::string(82, '-').c_str());
        std::printf("%d of %d targets met\n", checked_ - failed_, checked_);
    }

  private:
    std::string check(double value, double target) {
        if (target <= 0 || value <= 0) return "";
        ++checked_;
        if (value > target) ++failed_;
        return value <= target ? "pass" : "FAIL";
    }

    static std::string number(double v, const char *unit, int decimals = -1) {
        char buf[64];
        if (decimals < 0) decimals = v < 10 ? 2 : v < 100 ? 1 : 0;
        std::snprintf(buf, sizeof buf, "%.*f %s", decimals, v, unit);
        return buf;
    }
    static void row(const std::string &label, const std::string &value, const std::string &target,
                    const std::string &result) {
        std::printf("%-44s %14s %14s  %s\n", label.c_str(), value.c_str(), target.c_str(), result.c_str());
    }

    const TableReporter &r_;
    int checked_ = 0;
    int failed_ = 0;
};

void print_table(const TableReporter &reporter) {
    Table t(reporter);
    double hop = t.time("BM_Hop_Int");
    double unbound_int = t.time("BM_Unbound_Int");
    double bound_value = t.time("BM_Bound_Value");

    t.heading();
    t.figure("hop: one int through a pass-through", hop);
    t.figure("unbound int", unbound_int);
    t.figure("unbound list of three", t.time("BM_Unbound_List"));
    t.figure("bound value (number in a subpatcher)", bound_value);
    t.figure("bound attribute (number's max)", t.time("BM_Bound_Attribute"));
    t.figure("chain (vexil bound to a bound vexil)", t.time("BM_Chain_Value"));
    t.ratio("unbound int / hop", unbound_int, hop, 3.0);
    t.ratio("unbound list / hop", t.time("BM_Unbound_List"), hop, 4.0);
    t.ratio("bound value / unbound int", bound_value, unbound_int, 2.0);
    t.ratio("bound attribute / unbound int", t.time("BM_Bound_Attribute"), unbound_int, 0);
    t.ratio("chain / bound value", t.time("BM_Chain_Value"), bound_value, 2.0);

    for (const char *kind : {"Recall", "Load"}) {
        for (const char *layout : {"Flat", "Spread"}) {
            std::string base = std::string("BM_") + kind + "_" + layout;
            std::string what = std::string(kind == std::string("Recall") ? "recall" : "load") + ", " +
                               (layout == std::string("Flat") ? "flat" : "spread");
            double small = t.time(base + "/1000"), large = t.time(base + "/10000");
            t.figure(what + ", 1,000, per instance", small);
            t.figure(what + ", 10,000, per instance", large);
            // Opening a patch is to cost about the same per instance at
            // 10,000 as at 1,000 in both layouts; a recall is held to it
            // where its clients lie spread, as in a real patch.
            bool held = kind == std::string("Load") || layout == std::string("Spread");
            t.ratio(what + ": growth 1,000 -> 10,000", large, small, held ? 1.3 : 0);
        }
    }

    t.bytes("memory per unbound instance (host counters)", t.counter("BM_Memory_Unbound", "host_bytes"),
            1024);
    t.bytes("memory per unbound instance (whole heap)", t.counter("BM_Memory_Unbound", "heap_bytes"), 4096);
    t.bytes("memory per bound instance (host counters)", t.counter("BM_Memory_Bound", "host_bytes"), 0);
    t.bytes("memory per bound instance (whole heap)", t.counter("BM_Memory_Bound", "heap_bytes"), 0);

    for (const char *layout : {"Spread", "Flat"}) {
        std::string name = std::string("BM_Process_Check_") + layout + "/10000";
        std::string what =
            std::string("orn check, ") + (layout == std::string("Flat") ? "flat" : "spread") + ", 10,000: ";
        t.seconds(what + "time", t.real_time(name), 0.5e9);
        t.seconds(what + "processor time", t.counter(name, "cpu_seconds") * 1e9, 0);
        t.megabytes(what + "peak memory", t.counter(name, "peak_bytes"),
                    layout == std::string("Flat") ? 0 : 100e6);
    }
    t.close();
}

} // namespace

// --instructions: every benchmark but the memory and process ones runs once,
// for a fixed count of iterations, to count its instructions under callgrind.
int main(int argc, char **argv) {
    // Three repetitions by default, the fastest counting: the command line may say otherwise.
    std::vector<char *> args{argv[0]};
    std::string reps = "--benchmark_repetitions=3";
    args.push_back(reps.data());
    bool counted = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--instructions")
            counted = true;
        else
            args.push_back(argv[i]);
    }
    register_benchmarks(counted);
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    TableReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_table(reporter);
    benchmark::Shutdown();
    return 0;
}
