// Saving a file (a patch, a storage object's presets) so that the file is
// either replaced whole or left as it was, whatever the folder holds and
// whenever the process is stopped.
//
// The text goes into a new file beside the target, created exclusively
// under a name nobody can guess beforehand (so no planted file or symlink is
// ever opened), with the old file's mode (and owner, where the process may
// give it); it is synced, renamed over the target, and the folder is synced.
// A target that is a symlink is followed to the file it leads to; a target
// that is not a regular file, or that no one may write, is refused before
// anything is written. On any failure the new file is removed.
#include "patchfile/patchfile.hpp"

#include <orn/runtime.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace orn::rt {
namespace {

std::string os_reason(int e) { return std::strerror(e); }

bool refuse(const std::string &path, const std::string &why) {
    error("%s: cannot save: %s", path.c_str(), why.c_str());
    return false;
}

const char *kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

// Whether the process may write to path (how: W_OK, with X_OK for a
// folder). A file or folder with none of its write bits set is read-only to
// every user, root too, although the kernel would let root write it.
bool may_write(const std::string &path, const struct stat &st, int how, const char *read_only,
               std::string *why) {
    if ((st.st_mode & 0222) == 0) {
        *why = read_only;
        return false;
    }
    if (::faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) != 0) {
        *why = os_reason(errno);
        return false;
    }
    return true;
}

// What a save to a path replaces.
struct Target {
    std::string file;   // the path, or the file that its symlink leads to
    std::string folder; // the file's folder
    bool exists = false;
    struct stat st {}; // the file's, when it exists
};

// The target of a save to path; false, with the reason, when it may not be saved to.
bool find_target(const std::string &path, Target *t, std::string *why) {
    t->file = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            *why = os_reason(errno);
            return false;
        }
    } else {
        if (S_ISLNK(st.st_mode)) {
            char *real = ::realpath(path.c_str(), nullptr);
            if (!real) {
                *why = errno == ENOENT ? "a symbolic link to a missing file" : os_reason(errno);
                return false;
            }
            t->file = real;
            std::free(real);
            if (::stat(t->file.c_str(), &st) != 0) {
                *why = os_reason(errno);
                return false;
            }
        }
        if (!S_ISREG(st.st_mode)) {
            *why = std::string("not a regular file but ") + kind_of(st.st_mode);
            return false;
        }
        if (!may_write(t->file, st, W_OK, "the file is read-only", why)) return false;
        t->exists = true;
        t->st = st;
    }
    size_t slash = t->file.rfind('/');
    t->folder = slash == std::string::npos ? "." : slash == 0 ? "/" : t->file.substr(0, slash);
    struct stat folder {};
    if (::stat(t->folder.c_str(), &folder) != 0) {
        *why = os_reason(errno);
        return false;
    }
    if (!S_ISDIR(folder.st_mode)) {
        *why = os_reason(ENOTDIR);
        return false;
    }
    return may_write(t->folder, folder, W_OK | X_OK, "the folder is read-only", why);
}

// A name in the target's folder for the new text: the file's name, ".saving-"
// and random letters. Long names are cut so that the name stays a valid one.
std::string temporary_name(const std::string &file, std::random_device &random) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    size_t base = file.rfind('/') + 1; // 0 without a folder
    std::string out = file.substr(0, base) + file.substr(base, 200) + ".saving-";
    for (int i = 0; i < 12; ++i)
        out += letters[random() % (sizeof letters - 1)];
    return out;
}

// Creates the temporary file exclusively: never an existing file, never through a symlink.
int create_temporary(const std::string &file, std::string *temp) {
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
        *temp = temporary_name(file, random);
        int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// The old file's owner (where the process may give it away) and mode for the new one.
bool keep_owner_and_mode(int fd, const Target &t) {
    if (!t.exists) return true; // a new file has the mode the process's umask gives
    struct stat now {};
    if (::fstat(fd, &now) == 0 && (now.st_uid != t.st.st_uid || now.st_gid != t.st.st_gid) &&
        ::fchown(fd, t.st.st_uid, t.st.st_gid) != 0) {
        // Only root may give a file away: the new file is the saver's.
    }
    return ::fchmod(fd, t.st.st_mode & 0777) == 0;
}

bool write_all(int fd, const std::string &text) {
    for (size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        done += size_t(n);
    }
    return true;
}

// Makes the rename durable. A folder that cannot be opened or a file
// system that cannot sync folders leaves it to the system.
bool sync_folder(const std::string &folder, int *e) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    *e = errno;
    ::close(fd);
    return ok;
}

bool save_file(void *patcher, const std::string &path) {
    std::string text = patch_save_text(patcher);
    if (text.empty()) return false;
    std::string why;
    if (!write_file_whole(path, text, &why)) return refuse(path, why);
    patch_clean(as_patcher(patcher), &text);
    return true;
}

} // namespace

bool write_file_whole(const std::string &path, const std::string &text, std::string *why) {
    Target t;
    if (!find_target(path, &t, why)) return false;
    std::string temp;
    int fd = create_temporary(t.file, &temp);
    if (fd < 0) {
        *why = os_reason(errno);
        return false;
    }
    bool ok = keep_owner_and_mode(fd, t) && write_all(fd, text) && ::fsync(fd) == 0;
    int e = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok && ::rename(temp.c_str(), t.file.c_str()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        *why = os_reason(e);
        return false;
    }
    if (!sync_folder(t.folder, &e)) {
        *why = "the folder cannot be synced: " + os_reason(e);
        return false;
    }
    return true;
}

} // namespace orn::rt

namespace orn {

bool patch_save_file(void *patcher, const std::string &path) {
    try {
        return rt::save_file(patcher, path);
    } catch (const std::exception &e) {
        return rt::refuse(path, e.what());
    }
}

} // namespace orn
