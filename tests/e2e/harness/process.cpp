// Processes: starting a child with its output captured, waiting for what it
// writes and for its end, and ending it; the X server section starts its
// server through the same spawn.
#include "tests/e2e/harness.h"
#include "tests/e2e/harness/internal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

// POSIX leaves this declaration to the program.
extern char** environ;

namespace e2e {

// GCC defines a macro while Clang answers through __has_feature. The test is nested because a
// compiler without __has_feature could not parse it in the same condition.
bool built_with_asan() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

namespace {

// Appends everything readable on `fd` to `*text` until end of file, or until
// the stream is idle after `stop` was set (a grandchild may hold the pipe).
void read_stream(Program* p, int fd, std::string* text) {
    char buffer[4096];
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        // The short timeout lets the thread notice stop_readers. A blocking read could hang the
        // join for as long as a grandchild keeps the pipe open.
        int ready = poll(&pfd, 1, 50);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // The flag counts only when nothing is waiting, so output already in the pipe is still
        // collected after a stop.
        if (ready == 0) {
            if (p->stop_readers.load()) break;
            continue;
        }
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            break;
        }
        // End of file comes once every copy of the write end is closed.
        if (n == 0) break;
        // Both readers share this lock with the functions that copy the text. It is held for the
        // append only, never during poll or read.
        std::lock_guard<std::mutex> lock(p->mutex);
        text->append(buffer, static_cast<size_t>(n));
    }
}

// Resetting to -1 makes a second call harmless, which repeated stops rely on.
void close_fd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// A status that is neither an exit nor a signal leaves both flags unset, and describe_exit then
// says "not ended".
ExitInfo decode_status(int status) {
    ExitInfo e;
    if (WIFEXITED(status)) {
        e.exited = true;
        e.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        e.signaled = true;
        e.signal = WTERMSIG(status);
    }
    return e;
}

// Moves `fd` above the standard streams (when the test runs with one of them
// closed, a new descriptor could otherwise land on 0..2 and be clobbered by
// the child's redirections). Keeps close-on-exec. -1 stays -1.
int above_stdio(int fd) {
    if (fd < 0 || fd > 2) return fd;
    // Takes the lowest free descriptor from 3 up. The old one is closed even if this fails, so the
    // caller has nothing left to clean up.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

// The order matters: the flag lets idle readers finish, the joins wait for them, and only then are
// the descriptors closed. Closed earlier, a number could be reused while a reader still polls it.
void join_readers(Program& p) {
    p.stop_readers = true;
    if (p.out_reader.joinable()) p.out_reader.join();
    if (p.err_reader.joinable()) p.err_reader.join();
    close_fd(&p.out_fd);
    close_fd(&p.err_fd);
}

// The pointers lead into the strings of `v`, which must outlive the result and stay unchanged. The
// closing null is what execve needs.
std::vector<char*> c_strings(std::vector<std::string>& v) {
    std::vector<char*> out;
    out.reserve(v.size() + 1);
    for (std::string& s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Only async-signal-safe calls between fork and exec: the test process has
// reader threads running.
[[noreturn]] void child_fail(int report_fd, const char* what) {
    // Saved first, because the writes below may change errno.
    int err = errno;
    ssize_t ignored = write(report_fd, &err, sizeof err);
    static_cast<void>(ignored);
    // Reaches the captured stderr if dup2 has already run, and the test's own stderr before that.
    ignored = write(2, what, strlen(what));
    // _exit skips the exit handlers and stdio buffers copied from the test process, which would
    // otherwise run or be flushed twice.
    _exit(127);
}

// Puts `b` after `a`: "x=1" and "y=2" give "x=1:y=2". An empty `b` adds no colon.
std::string join_options(std::string a, const std::string& b) {
    if (b.empty()) return a;
    if (!a.empty() && a.back() != ':') a += ':';
    return a + b;
}

bool stream_wait(const Program& p, const std::string Program::*text,
                 const std::function<bool(const std::string&)>& done, double timeout_seconds) {
    return wait_until(
        [&] {
            // The check works on a copy taken under the lock, so a slow one does not hold up the
            // reader, and it may call program_stdout itself without a deadlock.
            std::string copy;
            {
                std::lock_guard<std::mutex> lock(p.mutex);
                copy = p.*text;
            }
            return done(copy);
        },
        timeout_seconds);
}

}  // namespace

// A close-on-exec pipe whose ends are both above the standard streams.
bool make_pipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) {
        // Failure leaves both ends at -1, so the cleanup in spawn can test each descriptor alike.
        fds[0] = fds[1] = -1;
        return false;
    }
    fds[0] = above_stdio(fds[0]);
    fds[1] = above_stdio(fds[1]);
    if (fds[0] >= 0 && fds[1] >= 0) return true;
    if (fds[0] >= 0) close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
    fds[0] = fds[1] = -1;
    return false;
}

// Kills (SIGKILL) the process if it still runs, reaps it and joins the
// readers. Safe to call twice.
void stop_program(Program& p) {
    // Both conditions protect other processes: kill with -1 would signal everything the user may
    // signal, and the pid of a reaped child may already belong to someone else.
    if (p.pid > 0 && !p.reaped) {
        kill(p.pid, SIGKILL);
        int status = 0;
        pid_t r;
        do {
            r = waitpid(p.pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        if (r == p.pid) p.exit_info = decode_status(status);
        // Set even if waitpid failed, so the pid is not used again. exit_info then keeps its
        // earlier value.
        p.reaped = true;
    }
    // Outside the block above, because program_exited may have reaped the child without joining
    // its readers.
    join_readers(p);
}

bool spawn(Program& p, SpawnRequest req) {
    if (p.pid > 0 && !p.reaped) {
        std::fprintf(stderr, "e2e: program struct already in use (pid %d)\n",
                     static_cast<int>(p.pid));
        return false;
    }
    // The last child may be reaped while its reader threads are still joinable, and assigning a
    // new std::thread over a joinable one ends the test process.
    if (p.out_reader.joinable() || p.err_reader.joinable()) stop_program(p);
    p.pid = -1;
    p.reaped = false;
    p.exit_info = ExitInfo{};
    p.stop_readers = false;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.out_text.clear();
        p.err_text.clear();
    }

    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    int report_pipe[2] = {-1, -1};  // exec failure errno; closed by exec
    int null_fd = above_stdio(open("/dev/null", O_RDONLY | O_CLOEXEC));
    // The pipes are made in turn and stop at the first failure. Those not reached still hold -1
    // and are skipped by the cleanup.
    if (null_fd < 0 || !make_pipe(out_pipe) || !make_pipe(err_pipe) || !make_pipe(report_pipe)) {
        std::fprintf(stderr, "e2e: cannot create pipes: %s\n", strerror(errno));
        for (int fd : {null_fd, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], report_pipe[0],
                       report_pipe[1]})
            if (fd >= 0) close(fd);
        return false;
    }

    // Built before the fork, because allocating memory in the child is not async-signal-safe.
    std::vector<char*> argv = c_strings(req.argv);
    std::vector<char*> envp = c_strings(req.env);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = req.address_space_limit;
    const pid_t parent = getpid();

    pid_t pid = fork();
    if (pid == 0) {
        int report = report_pipe[1];
        // Asks the kernel to kill the child when its parent dies, so an aborted test leaves no
        // program behind.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_fail(report, "e2e: prctl failed\n");
        if (getppid() != parent) _exit(127);  // the test died before prctl
        sigset_t none;
        sigemptyset(&none);
        // The signal mask survives exec, so signals blocked in the test would stay blocked in the
        // program.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // The copies on 0..2 do not inherit close-on-exec, while the originals do have it and
        // vanish at exec.
        if (dup2(null_fd, 0) < 0 || dup2(out_pipe[1], 1) < 0 || dup2(err_pipe[1], 2) < 0)
            child_fail(report, "e2e: dup2 failed\n");
        // Comes after the redirections, so a request may list 0, 1 or 2 to start the program
        // without that stream.
        for (int fd : req.closed_fds) close(fd);
        // Clears close-on-exec for the one descriptor the program is meant to inherit.
        if (req.keep_fd >= 0 && fcntl(req.keep_fd, F_SETFD, 0) != 0)
            child_fail(report, "e2e: fcntl failed\n");
        // Zero means no limit.
        if (req.address_space_limit > 0 && setrlimit(RLIMIT_AS, &limit) != 0)
            child_fail(report, "e2e: setrlimit failed\n");
        execve(req.path.c_str(), argv.data(), envp.data());
        child_fail(report, "e2e: execve failed\n");
    }
    close(null_fd);
    // The parent has to drop its write ends. With them open the readers would never see end of
    // file, and the read of the report pipe below would not return after a successful exec.
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(report_pipe[1]);
    if (pid < 0) {
        std::fprintf(stderr, "e2e: fork failed: %s\n", strerror(errno));
        close(out_pipe[0]);
        close(err_pipe[0]);
        close(report_pipe[0]);
        return false;
    }

    int child_errno = 0;
    ssize_t n;
    do {
        // Waits until the child has either run exec or failed. A successful exec closes the pipe
        // and gives 0 bytes. A missing file makes execve fail with ENOENT, and the child writes
        // that errno, so n is above 0.
        n = read(report_pipe[0], &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    close(report_pipe[0]);

    p.pid = pid;
    p.out_fd = out_pipe[0];
    p.err_fd = err_pipe[0];
    // The threads keep pointers into `p`, so it must stay in place until they are joined. They
    // start even after a failed exec, which lets stop_program do the whole cleanup.
    p.out_reader = std::thread(read_stream, &p, p.out_fd, &p.out_text);
    p.err_reader = std::thread(read_stream, &p, p.err_fd, &p.err_text);
    if (n > 0) {
        std::fprintf(stderr, "e2e: cannot start %s: %s\n", req.path.c_str(), strerror(child_errno));
        stop_program(p);
        return false;
    }
    return true;
}

// Everything from `environ` except the names in `drop` (each "NAME="); the
// values of ASAN_OPTIONS and LSAN_OPTIONS go to *asan_options and
// *lsan_options (may be null: then they are kept as they are).
std::vector<std::string> inherited_env(const std::vector<std::string>& drop,
                                       std::string* asan_options, std::string* lsan_options) {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        // rfind with position 0 is a prefix test. The value is handed to the caller and the entry
        // left out, so that the caller can add a merged one; 13 is the length of the name with its
        // "=".
        if (asan_options != nullptr && entry.rfind("ASAN_OPTIONS=", 0) == 0) {
            *asan_options = entry.substr(13);
            continue;
        }
        if (lsan_options != nullptr && entry.rfind("LSAN_OPTIONS=", 0) == 0) {
            *lsan_options = entry.substr(13);
            continue;
        }
        bool dropped = false;
        // As each name ends in "=", "DISPLAY=" does not match a longer name such as "DISPLAY_X=1".
        for (const std::string& name : drop)
            if (entry.rfind(name, 0) == 0) dropped = true;
        if (!dropped) out.push_back(entry);
    }
    return out;
}

// Stopping here keeps the child from outliving the struct, and joins the threads, whose
// destructors would otherwise end the test process.
Program::~Program() { stop_program(*this); }

bool launch_program(Program& p, const XServer& x, const std::string& path,
                    const LaunchOptions& options) {
    if (x.display_name.empty()) {
        std::fprintf(stderr, "e2e: launch_program: X server not started\n");
        return false;
    }
    std::string asan, lsan;
    SpawnRequest req;
    req.path = path;
    req.argv.push_back(path);
    req.argv.insert(req.argv.end(), options.args.begin(), options.args.end());
    std::vector<std::string> drop = {"DISPLAY=", "LIBGL_ALWAYS_SOFTWARE="};
    // An entry "FOO=1" drops the inherited FOO and is added again below. A bare "FOO" also drops
    // it but is not added, which is the way to unset a variable.
    for (const std::string& entry : options.environment)
        drop.push_back(entry.substr(0, entry.find('=')) + "=");
    req.env = inherited_env(drop, &asan, &lsan);
    // Leak detection stays on; what the GL driver never frees is suppressed
    // by its library (lsan.supp). Mesa unloads the driver at exit, before
    // LeakSanitizer reports, which leaves its frames nameless; preloaded,
    // the driver stays mapped and named (ASan then need not come first).
    std::vector<std::string> defaults = {
        "DISPLAY=" + x.display_name, "LIBGL_ALWAYS_SOFTWARE=1",
        "LSAN_OPTIONS=" +
            join_options(lsan, "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0")};
    if (built_with_asan() && GL_DRIVER[0] != '\0') {
        asan = join_options(asan, "verify_asan_link_order=0");
        std::string preload = GL_DRIVER;
        // An inherited preload list is kept in front of the driver, and its own entry removed so
        // that the variable is not set twice. The erase invalidates the iterator, hence the break.
        for (auto e = req.env.begin(); e != req.env.end(); ++e)
            if (e->rfind("LD_PRELOAD=", 0) == 0) {
                preload = e->substr(11) + ":" + preload;
                req.env.erase(e);
                break;
            }
        defaults.push_back("LD_PRELOAD=" + preload);
    }
    // The caller's options come after the inherited ones and the harness's own.
    defaults.push_back("ASAN_OPTIONS=" + join_options(asan, options.asan_options));
    req.env.insert(req.env.end(), defaults.begin(), defaults.end());
    for (const std::string& entry : options.environment)
        if (entry.find('=') != std::string::npos) req.env.push_back(entry);
    req.address_space_limit = options.address_space_limit;
    req.closed_fds = options.closed_fds;
    return spawn(p, std::move(req));
}

// Returns a copy made under the lock, because the reader may be appending at the same time.
std::string program_stdout(const Program& p) {
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.out_text;
}

std::string program_stderr(const Program& p) {
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.err_text;
}

// Prints nothing on a timeout, unlike wait_for_stdout, so the caller has to report it.
bool wait_for_stdout_match(const Program& p, const std::function<bool(const std::string&)>& done,
                           double timeout_seconds) {
    return stream_wait(p, &Program::out_text, done, timeout_seconds);
}

namespace {

bool wait_for_text(const Program& p, const std::string Program::*text, const char* stream,
                   const std::string& needle, double timeout_seconds) {
    // Searches all output since the start, so text written before the call matches at once.
    bool ok = stream_wait(
        p, text, [&](const std::string& t) { return t.find(needle) != std::string::npos; },
        timeout_seconds);
    if (!ok)
        std::fprintf(stderr, "e2e: no \"%s\" on %s within %.1f s\n", needle.c_str(), stream,
                     timeout_seconds);
    return ok;
}

}  // namespace

bool wait_for_stdout(const Program& p, const std::string& needle, double timeout_seconds) {
    return wait_for_text(p, &Program::out_text, "stdout", needle, timeout_seconds);
}

bool wait_for_stderr(const Program& p, const std::string& needle, double timeout_seconds) {
    return wait_for_text(p, &Program::err_text, "stderr", needle, timeout_seconds);
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa".
int count_occurrences(const std::string& text, const std::string& needle) {
    // An empty needle matches without moving forward, and the loop would not end.
    if (needle.empty()) return 0;
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// Reaps the child as soon as it has ended, but does not join the readers, so the captured output
// may still be incomplete. A struct with no program started counts as exited.
bool program_exited(Program& p) {
    if (p.pid <= 0) return true;
    if (p.reaped) return true;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(p.pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    // With WNOHANG, 0 means that the child is still running.
    if (r == 0) return false;
    if (r == p.pid) p.exit_info = decode_status(status);
    p.reaped = true;  // also when waitpid failed: nothing left to wait for
    return true;
}

bool wait_for_exit(Program& p, double timeout_seconds, ExitInfo* info) {
    if (p.pid <= 0) {
        std::fprintf(stderr, "e2e: wait_for_exit: no program started\n");
        return false;
    }
    if (!wait_until([&] { return program_exited(p); }, timeout_seconds)) {
        std::fprintf(stderr, "e2e: pid %d still running after %.1f s\n", static_cast<int>(p.pid),
                     timeout_seconds);
        return false;
    }
    // Joining lets the readers drain the pipes, so output the program wrote before its end is in
    // the texts on return.
    join_readers(p);
    if (info) *info = p.exit_info;
    return true;
}

// A killed program reads "signal 9 (SIGKILL)": sigabbrev_np gives the name without "SIG", and null
// for a number it does not know.
std::string describe_exit(const ExitInfo& e) {
    if (e.exited) return "exit " + std::to_string(e.code);
    if (e.signaled) {
        const char* name = sigabbrev_np(e.signal);
        return "signal " + std::to_string(e.signal) + " (SIG" + (name ? name : "?") + ")";
    }
    return "not ended";
}

}  // namespace e2e
