// Benchmarks of `orn serve` over loopback, as a process of its own: OSC
// messages applied a second, and the time from an OSC set to the OSC out of
// the same change (p50 and p99). The program sends from one UDP socket and
// receives the server's --osc-out on the same socket; after the runs it
// prints each figure against its target.
#include "osc_codec.hpp"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The server, the socket both ways, and the packets to send.
struct Rig {
    pid_t pid = -1;
    int fd = -1;
    sockaddr_in server{};
    fs::path dir;
    bool ok = false;

    Rig() {
        dir = fs::temp_directory_path() / ("orn-serve-bench-" + std::to_string(getpid()));
        fs::create_directories(dir);
        fs::path patch = dir / "bench.json";
        std::ofstream(patch) << R"({"format": "orn-patch", "version": 1, "patcher": {"boxes": [)"
                             << R"({"id": 1, "text": "vexil v", "varname": "v"}], "cords": []}})";
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in me{};
        me.sin_family = AF_INET;
        me.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof me;
        if (bind(fd, reinterpret_cast<sockaddr *>(&me), len) != 0) return;
        getsockname(fd, reinterpret_cast<sockaddr *>(&me), &len);
        int size = 4 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        std::string out = "127.0.0.1:" + std::to_string(ntohs(me.sin_port));
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(pipe_fds[1], 1);
            close(pipe_fds[0]);
            std::freopen("/dev/null", "r", stdin);
            std::freopen("/dev/null", "w", stderr);
            execl(ORN_TOOL_PATH, ORN_TOOL_PATH, "serve", patch.c_str(), "--osc", "0", "--oscquery", "0",
                  "--osc-out", out.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(pipe_fds[1]);
        FILE *lines = fdopen(pipe_fds[0], "r");
        char line[256];
        int port = 0;
        while (lines && std::fgets(line, sizeof line, lines)) {
            std::string l = line;
            if (l.rfind("osc udp ", 0) == 0) port = std::stoi(l.substr(l.rfind(':') + 1));
            if (l.rfind("oscquery http ", 0) == 0) break;
        }
        if (!port) return;
        server.sin_family = AF_INET;
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        server.sin_port = htons(static_cast<uint16_t>(port));
        ok = true;
    }
    ~Rig() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (fd >= 0) close(fd);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Sets of two values in turn, made once: each one is a change.
    std::vector<uint8_t> packets[2] = {packet(1), packet(2)};
    static std::vector<uint8_t> packet(int64_t value) {
        return orn::serve::encode_packet({"/v", {{orn::serve::OscArg::Kind::Int, value, 0, ""}}});
    }
    void send(int64_t n) {
        const std::vector<uint8_t> &p = packets[n & 1];
        sendto(fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr *>(&server), sizeof server);
    }
    // One message back; false after a second without one.
    bool receive() {
        char buffer[512];
        if (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) return true;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) return false;
        return recv(fd, buffer, sizeof buffer, 0) > 0;
    }
    // The messages back that have arrived, without waiting.
    int64_t arrived() {
        char buffer[512];
        int64_t n = 0;
        while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0)
            ++n;
        return n;
    }
};

Rig &rig() {
    static Rig r;
    return r;
}

double g_applied_per_second = 0, g_p50 = 0, g_p99 = 0;

// Messages applied a second: each iteration one set, sent with at most 256
// waiting for their change to come back, so the socket buffers never drop one.
void BM_Serve_Applied(benchmark::State &state) {
    Rig &r = rig();
    if (!r.ok) {
        state.SkipWithError("orn serve did not start");
        return;
    }
    int64_t value = 1 << 20, in_flight = 0, lost = 0;
    auto start = Clock::now();
    for (auto _ : state) {
        r.send(++value);
        ++in_flight;
        in_flight -= r.arrived();
        if (in_flight < 256) continue;
        if (r.receive())
            --in_flight;
        else
            lost += std::exchange(in_flight, 0);
    }
    for (; in_flight > 0; --in_flight)
        if (!r.receive()) lost += std::exchange(in_flight, 0);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetItemsProcessed(state.iterations());
    state.counters["lost"] = double(lost);
    g_applied_per_second = double(state.iterations() - lost) / seconds;
}

// From a set to its OSC out: one at a time.
void BM_Serve_Latency(benchmark::State &state) {
    Rig &r = rig();
    if (!r.ok) {
        state.SkipWithError("orn serve did not start");
        return;
    }
    std::vector<double> us;
    int64_t value = 1 << 24;
    for (auto _ : state) {
        auto t0 = Clock::now();
        r.send(++value);
        if (!r.receive()) {
            state.SkipWithError("a change did not come back");
            return;
        }
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    g_p50 = us[us.size() / 2];
    g_p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    state.counters["p50_us"] = g_p50;
    state.counters["p99_us"] = g_p99;
}

BENCHMARK(BM_Serve_Applied)->Iterations(200000)->UseRealTime();
BENCHMARK(BM_Serve_Latency)->Iterations(20000)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-44s %14s %14s  %s\n", "figure", "measured", "target", "result");
    auto row = [](const char *what, double v, const char *unit, double target, bool at_least) {
        bool pass = at_least ? v >= target : v <= target;
        std::printf("%-44s %11.1f %-2s %11.1f %-2s %s\n", what, v, unit, target, unit,
                    pass ? "pass" : "FAIL");
    };
    if (g_applied_per_second > 0)
        row("OSC messages applied a second", g_applied_per_second, "/s", 100000, true);
    if (g_p50 > 0) std::printf("%-44s %11.1f us\n", "set -> OSC out, p50", g_p50);
    if (g_p99 > 0) row("set -> OSC out, p99", g_p99, "us", 1000, false);
    benchmark::Shutdown();
    return 0;
}
