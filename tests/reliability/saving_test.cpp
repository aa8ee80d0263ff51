// Saving against a hostile file system: symlinks planted beside the file or
// standing for it, special files, read-only files and folders, a full disk,
// a read-only mount, and saving processes killed at every system call. A
// save either writes the complete new file, with the old file's mode, or
// fails with a console error naming the file and the reason and leaves the
// folder as it was.
#include "support/reliability_helpers.h"

#include <gtest/gtest.h>
#include <orn/runtime.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

namespace vexil_test {
namespace {

namespace fs = std::filesystem;

const std::string kOld = "the old file\n";

std::string os_reason(int e) { return std::strerror(e); }

// A file's whole text; nothing when it cannot be read.
bool read_file(const fs::path &p, std::string *text) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return !in.bad();
}

void put(const fs::path &p, const std::string &text, mode_t mode) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    ::chmod(p.c_str(), mode);
}

void empty(const fs::path &folder) {
    for (const auto &e : fs::directory_iterator(folder))
        fs::remove_all(e.path());
}

std::string octal(mode_t mode) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03o", unsigned(mode & 07777));
    return buf;
}

// What a folder tree holds, one line an entry in name order: a folder's
// mode, a file's mode and whether it holds the old text, the new text or
// other text, a symlink's target, or the kind of a special file.
std::string listing(const fs::path &root, const std::string &new_text) {
    std::vector<std::string> lines;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path &p = it->path();
        std::string name = p.lexically_relative(root).string();
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) {
            lines.push_back(name + " gone");
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            lines.push_back(name + " -> " + fs::read_symlink(p, ec).string());
        } else if (S_ISDIR(st.st_mode)) {
            lines.push_back(name + "/ " + octal(st.st_mode));
        } else if (S_ISREG(st.st_mode)) {
            std::string text, what = "unreadable";
            if (read_file(p, &text)) what = text == kOld ? "old" : text == new_text ? "new" : "other";
            lines.push_back(name + " " + octal(st.st_mode) + " " + what);
        } else {
            lines.push_back(name + (S_ISFIFO(st.st_mode)  ? " named pipe"
                                    : S_ISCHR(st.st_mode) ? " character device"
                                                          : " special file"));
        }
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string &l : lines)
        out += l + "\n";
    return out;
}

std::vector<std::string> console_errors() {
    std::vector<std::string> out;
    for (const orn::ConsoleLine &l : orn::console_lines())
        if (l.kind == orn::ConsoleKind::Error) out.push_back(l.text);
    return out;
}

struct Folders {
    fs::path work, outside, target;
};

// A folder of its own for each test, with "work" (where the patch is saved)
// and "outside" (files that symlinks lead to) in it, and a patch of a few
// hundred instances with values, so that its text spans many pages.
class SavingFaults : public ReliabilityTest {
  protected:
    void SetUp() override {
        ReliabilityTest::SetUp();
        old_umask_ = ::umask(022);
        std::string pattern = (fs::temp_directory_path() / "orn-saving-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << os_reason(errno);
        root_ = pattern;
        work_ = root_ / "work";
        outside_ = root_ / "outside";
        target_ = work_ / "patch.json";
        fs::create_directory(work_);
        fs::create_directory(outside_);
        top_ = orn::patcher_new("top");
        for (int i = 0; i < 400; ++i) {
            void *b = box(top_, "vexil v" + std::to_string(i));
            orn_atom a[3];
            atom_setlong(&a[0], i);
            atom_setfloat(&a[1], i / 8.0);
            atom_setsym(&a[2], gensym("a value saved with the patch"));
            orn::box_send(b, gensym("list"), 3, a);
        }
        orn::service_queues();
        new_text_ = orn::patch_save_text(top_);
        ASSERT_GT(new_text_.size(), 64u * 1024);
        orn::console_clear();
    }
    void TearDown() override {
        std::error_code ec;
        for (const fs::path &d : {root_, work_, outside_})
            ::chmod(d.c_str(), 0755);
        fs::remove_all(root_, ec);
        ::umask(old_umask_);
        ReliabilityTest::TearDown();
    }

    std::string list() const { return listing(root_, new_text_); }

    // Removes everything in the work folder and puts the old file back.
    void reset(mode_t mode) {
        empty(work_);
        put(target_, kOld, mode);
    }

    fs::path root_, work_, outside_, target_;
    void *top_ = nullptr;
    std::string new_text_;
    mode_t old_umask_ = 022;
};

TEST_F(SavingFaults, SymlinksSpecialFilesAndPermissions) {
    struct Case {
        const char *name;
        std::function<void(const Folders &)> setup;
        const char *save_to; // relative to the test's folder
        // The console error, after the path saved to and ": "; none: the save succeeds.
        const char *error;
        // The folder afterwards; none: as it was before.
        const char *after;
    } cases[] = {
        {"a new file", [](const Folders &) {}, "work/patch.json", nullptr,
         "outside/ 755\nwork/ 755\nwork/patch.json 644 new\n"},
        {"a symlink planted at NAME.saving",
         [](const Folders &t) {
             put(t.outside / "victim.json", kOld, 0644);
             fs::create_symlink("../outside/victim.json", t.work / "patch.json.saving");
             put(t.target, kOld, 0644);
         },
         "work/patch.json", nullptr,
         "outside/ 755\noutside/victim.json 644 old\nwork/ 755\nwork/patch.json 644 new\n"
         "work/patch.json.saving -> ../outside/victim.json\n"},
        {"a symlink to a file in another folder is followed to it",
         [](const Folders &t) {
             put(t.outside / "real.json", kOld, 0640);
             fs::create_symlink("../outside/real.json", t.target);
         },
         "work/patch.json", nullptr,
         "outside/ 755\noutside/real.json 640 new\nwork/ 755\nwork/patch.json -> ../outside/real.json\n"},
        {"the mode of the file is kept", [](const Folders &t) { put(t.target, kOld, 0600); },
         "work/patch.json", nullptr, "outside/ 755\nwork/ 755\nwork/patch.json 600 new\n"},
        {"a symlink to a missing file",
         [](const Folders &t) { fs::create_symlink("../outside/missing.json", t.target); }, "work/patch.json",
         "cannot save: a symbolic link to a missing file", nullptr},
        {"a symlink to a device", [](const Folders &t) { fs::create_symlink("/dev/null", t.target); },
         "work/patch.json", "cannot save: not a regular file but a character device", nullptr},
        {"a named pipe", [](const Folders &t) { ASSERT_EQ(::mkfifo(t.target.c_str(), 0644), 0); },
         "work/patch.json", "cannot save: not a regular file but a named pipe", nullptr},
        {"a folder", [](const Folders &t) { fs::create_directory(t.target); }, "work/patch.json",
         "cannot save: not a regular file but a folder", nullptr},
        {"a read-only file", [](const Folders &t) { put(t.target, kOld, 0444); }, "work/patch.json",
         "cannot save: the file is read-only", nullptr},
        {"a read-only file behind a symlink",
         [](const Folders &t) {
             put(t.outside / "real.json", kOld, 0444);
             fs::create_symlink("../outside/real.json", t.target);
         },
         "work/patch.json", "cannot save: the file is read-only", nullptr},
        {"a read-only folder",
         [](const Folders &t) {
             put(t.target, kOld, 0644);
             ::chmod(t.work.c_str(), 0555);
         },
         "work/patch.json", "cannot save: the folder is read-only", nullptr},
        {"a missing folder", [](const Folders &) {}, "work/missing/patch.json",
         "cannot save: No such file or directory", nullptr},
        {"a path through a file", [](const Folders &t) { put(t.target, kOld, 0644); },
         "work/patch.json/x.json", "cannot save: Not a directory", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(work_.c_str(), 0755);
        empty(work_);
        empty(outside_);
        c.setup(Folders{work_, outside_, target_});
        const std::string before = list();
        const std::string path = (root_ / c.save_to).string();
        orn::console_clear();
        jpatcher_set_dirty(top_, 1);
        bool saved = orn::patch_save_file(top_, path);
        EXPECT_EQ(saved, c.error == nullptr);
        EXPECT_EQ(jpatcher_get_dirty(top_), saved ? 0 : 1);
        if (c.error)
            EXPECT_EQ(console_errors(), std::vector<std::string>{path + ": " + c.error});
        else
            EXPECT_EQ(console_errors(), std::vector<std::string>{});
        EXPECT_EQ(list(), c.after ? c.after : before);
    }
}

TEST_F(SavingFaults, ADeviceNodeStays) {
    if (::mknod(target_.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device node can be made here: " << os_reason(errno);
    EXPECT_FALSE(orn::patch_save_file(top_, target_.string()));
    EXPECT_EQ(console_errors(),
              std::vector<std::string>{target_.string() +
                                       ": cannot save: not a regular file but a character device"});
    EXPECT_EQ(list(), "outside/ 755\nwork/ 755\nwork/patch.json character device\n");
}

TEST_F(SavingFaults, TextThatCannotBeWrittenLeavesTheFile) {
    put(target_, kOld, 0644);
    orn::patcher_newbox(top_, "print \xff");
    const std::string before = list();
    orn::console_clear();
    EXPECT_FALSE(orn::patch_save_file(top_, target_.string()));
    ASSERT_EQ(console_errors().size(), 1u);
    EXPECT_EQ(console_errors()[0].rfind("top: cannot be written: ", 0), 0u) << console_errors()[0];
    EXPECT_EQ(list(), before);
}

// ---- a tmpfs of the test's own -----------------------------------------------------

// Runs body in a child process that has a tmpfs (with the mount options
// given) at dir, seen by no other process, and gives back what body
// reported. False, with the reason, where this machine does not let a test
// mount one (that takes root or a capability to do so).
bool in_private_tmpfs(const fs::path &dir, const char *options, const std::function<std::string()> &body,
                      std::string *report) {
    int fds[2];
    if (::pipe(fds) != 0) {
        *report = "no pipe: " + os_reason(errno);
        return false;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string out;
        if (::unshare(CLONE_NEWNS) != 0)
            out = "!a mount namespace cannot be made here: " + os_reason(errno);
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            out = "!the mounts cannot be made private: " + os_reason(errno);
        else if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
            out = "!a tmpfs cannot be mounted here: " + os_reason(errno);
        else
            out = body();
        for (size_t done = 0; done < out.size();) {
            ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!out.empty() && out[0] == '!') {
        *report = out.substr(1);
        return false;
    }
    *report = out;
    return true;
}

// What a save into the mount did: whether it saved, its console errors, and the folder.
std::string save_report(void *top, const fs::path &target, const std::string &new_text) {
    orn::console_clear();
    std::string out = orn::patch_save_file(top, target.string()) ? "saved\n" : "not saved\n";
    for (const std::string &e : console_errors())
        out += e + "\n";
    return out + listing(target.parent_path(), new_text);
}

TEST_F(SavingFaults, AFullDisk) {
    std::string report;
    bool mounted = in_private_tmpfs(
        work_, "size=1m,mode=755",
        [&] {
            put(target_, kOld, 0644);
            // Fill the disk, then free a few pages: the new text begins to be
            // written and runs out of room on the way.
            fs::path filler = work_ / "filler";
            int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            std::string block(4096, 'x');
            off_t size = 0;
            for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;)
                size += n;
            if (::ftruncate(fd, size > 3 * 4096 ? size - 3 * 4096 : 0) != 0)
                return std::string("ftruncate failed");
            ::close(fd);
            return save_report(top_, target_, new_text_);
        },
        &report);
    if (!mounted) GTEST_SKIP() << report;
    EXPECT_EQ(report, "not saved\n" + target_.string() + ": cannot save: " + os_reason(ENOSPC) +
                          "\nfiller 644 other\npatch.json 644 old\n");
}

TEST_F(SavingFaults, AReadOnlyMount) {
    std::string report;
    bool mounted = in_private_tmpfs(
        work_, "size=1m,mode=755",
        [&] {
            put(target_, kOld, 0644);
            if (::mount(nullptr, work_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                return "the mount cannot be made read-only: " + os_reason(errno);
            return save_report(top_, target_, new_text_);
        },
        &report);
    if (!mounted) GTEST_SKIP() << report;
    EXPECT_EQ(report, "not saved\n" + target_.string() + ": cannot save: " + os_reason(EROFS) +
                          "\npatch.json 644 old\n");
}

// ---- saves killed ------------------------------------------------------------------

// A save in a child process, traced: it stops at the entry and at the exit
// of each of its system calls, where the test may look at it or kill it.
class TracedSave {
  public:
    TracedSave(const TracedSave &) = delete;
    TracedSave &operator=(const TracedSave &) = delete;
    TracedSave() = default;
    ~TracedSave() { kill(); }

    // Starts the child, stopped before it saves. False, with the reason,
    // where this machine does not let a process trace its child.
    bool start(void *top, const std::string &path, std::string *why) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(kNoTrace);
            ::raise(SIGSTOP);
            ::_exit(orn::patch_save_file(top, path) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        if (!WIFSTOPPED(status)) {
            pid_ = -1;
            *why = "a process cannot trace its child here";
            return false;
        }
        ::ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
        return true;
    }

    // Runs the child to its next stop at a system call; false once it has ended.
    bool next() {
        int signal = 0;
        while (pid_ > 0) {
            if (::ptrace(PTRACE_SYSCALL, pid_, nullptr, signal) != 0) return false;
            int status = 0;
            ::waitpid(pid_, &status, 0);
            if (WIFEXITED(status) || WIFSIGNALED(status)) {
                exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                pid_ = -1;
                return false;
            }
            if (WSTOPSIG(status) == (SIGTRAP | 0x80)) return true;
            signal = WSTOPSIG(status); // any other signal goes on to the child
        }
        return false;
    }

    // The system call the child is stopped at; false where the kernel cannot tell.
    bool call(__ptrace_syscall_info *info) const {
        return ::ptrace(PTRACE_GET_SYSCALL_INFO, pid_, sizeof *info, info) > 0;
    }
    // What the child's file descriptor fd stands for.
    std::string fd_path(uint64_t fd) const {
        std::error_code ec;
        return fs::read_symlink("/proc/" + std::to_string(pid_) + "/fd/" + std::to_string(fd), ec).string();
    }

    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    int exit_status() const { return exit_status_; }

  private:
    static constexpr int kNoTrace = 77;
    pid_t pid_ = -1;
    int exit_status_ = -1;
};

bool is_rename(uint64_t nr) {
#ifdef SYS_rename
    if (nr == SYS_rename) return true;
#endif
    return nr == SYS_renameat || nr == SYS_renameat2;
}

TEST_F(SavingFaults, TheDataIsSyncedBeforeTheRenameAndTheFolderAfter) {
    reset(0644);
    TracedSave save;
    std::string why;
    if (!save.start(top_, target_.string(), &why)) GTEST_SKIP() << why;
    std::vector<std::string> events;
    while (save.next()) {
        __ptrace_syscall_info info{};
        if (!save.call(&info)) GTEST_SKIP() << "the kernel does not tell which system call a process makes";
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
        if (is_rename(info.entry.nr)) events.push_back("rename");
        if (info.entry.nr != SYS_fsync && info.entry.nr != SYS_fdatasync) continue;
        fs::path p = save.fd_path(info.entry.args[0]);
        events.push_back(p == work_                                 ? "sync the folder"
                         : p.parent_path() == work_ && p != target_ ? "sync a new file in the folder"
                                                                    : "sync " + p.string());
    }
    EXPECT_EQ(save.exit_status(), 0);
    EXPECT_EQ(events,
              (std::vector<std::string>{"sync a new file in the folder", "rename", "sync the folder"}));
    EXPECT_EQ(list(), "outside/ 755\nwork/ 755\nwork/patch.json 644 new\n");
}

// Killed at each stop of every system call of a save in turn, the file is
// the old one or the complete new one, with the old mode. (A temporary file
// may be left beside it: the kill leaves no one to remove it.)
TEST_F(SavingFaults, AKillAtEverySystemCallLeavesTheOldOrTheNewFile) {
    std::string why;
    long stops = 0;
    {
        reset(0640);
        TracedSave full;
        if (!full.start(top_, target_.string(), &why)) GTEST_SKIP() << why;
        while (full.next())
            ++stops;
        ASSERT_EQ(full.exit_status(), 0);
        ASSERT_GT(stops, 10);
    }
    long old_files = 0, new_files = 0;
    for (long k = 1; k <= stops; ++k) {
        SCOPED_TRACE("killed at stop " + std::to_string(k) + " of " + std::to_string(stops));
        reset(0640);
        TracedSave save;
        ASSERT_TRUE(save.start(top_, target_.string(), &why)) << why;
        for (long i = 0; i < k && save.next(); ++i) {
        }
        save.kill();
        std::string text;
        ASSERT_TRUE(read_file(target_, &text));
        EXPECT_TRUE(text == kOld || text == new_text_) << text.size() << " bytes";
        old_files += text == kOld;
        new_files += text == new_text_;
        struct stat st {};
        ::stat(target_.c_str(), &st);
        EXPECT_EQ(octal(st.st_mode), "640");
    }
    EXPECT_GT(old_files, 0);
    EXPECT_GT(new_files, 0);
}

// Killed after a seeded random time, between system calls as much as at
// them, and without tracing: the same holds.
TEST_F(SavingFaults, AKillAtARandomTimeLeavesTheOldOrTheNewFile) {
    const long kills = cases_from_env("VEXIL_SAVE_KILLS", 200);
    const uint64_t seed = base_seed(17);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (VEXIL_SEED sets it)");
    std::mt19937_64 rng(seed);
    // How long one save takes here, to spread the kills over it.
    reset(0640);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(orn::patch_save_file(top_, target_.string()));
    const auto span =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    for (long k = 0; k < kills; ++k) {
        reset(0640);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            char go = 1;
            if (::write(fds[1], &go, 1) != 1) ::_exit(2);
            ::_exit(orn::patch_save_file(top_, target_.string()) ? 0 : 1);
        }
        ::close(fds[1]);
        char go = 0;
        ASSERT_EQ(::read(fds[0], &go, 1), 1);
        ::close(fds[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(long(rng() % uint64_t(2 * span.count() + 1))));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::string text;
        ASSERT_TRUE(read_file(target_, &text));
        ASSERT_TRUE(text == kOld || text == new_text_) << "kill " << k << ": " << text.size() << " bytes";
        struct stat st {};
        ::stat(target_.c_str(), &st);
        ASSERT_EQ(octal(st.st_mode), "640") << "kill " << k;
    }
}

} // namespace
} // namespace vexil_test
