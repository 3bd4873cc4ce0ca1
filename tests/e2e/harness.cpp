// End-to-end harness: processes, the private X server, input and pixels.
#include "tests/e2e/harness.h"
#include <X11/Xlib.h>

#include "tests/support/lines.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/xf86vmode.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Runs a program under test against a private X server and lets a test drive and observe it.
// start_xserver spawns the server, learns its display number through a pipe and opens the
// connection that the window, input and pixel functions share, so it must come first.
// launch_program then spawns the program on that display, and two reader threads per process
// collect its output under a mutex. Waiting goes through wait_until, which polls a condition until
// a deadline. Failed X requests end up in global error state, which QuietErrors brackets.
// Destructors end the processes and join the readers.
extern char** environ;

namespace e2e {

// ---------------------------------------------------------------- waiting

bool wait_until(const std::function<bool()>& done, double timeout_seconds) {
    using clock = std::chrono::steady_clock;
    // At most a day, so the conversion to clock ticks cannot overflow.
    if (!(timeout_seconds > 0)) timeout_seconds = 0;
    // The negated comparison above also catches NaN, which compares false with everything and
    // becomes 0 here rather than reaching the conversion.
    timeout_seconds = std::min(timeout_seconds, 86400.0);
    const auto deadline = clock::now() + std::chrono::duration_cast<clock::duration>(
                                             std::chrono::duration<double>(timeout_seconds));
    // Short polls first so fast conditions return quickly, then back off so a
    // long wait costs little CPU on a loaded machine. An expensive check (a
    // screenshot scanned pixel by pixel) waits at least as long as it took,
    // leaving most of the CPU to the program under test.
    auto pause = std::chrono::milliseconds(2);
    // The condition is tested before the clock, so it runs at least once even with a timeout of 0.
    // Because the sleep is cut to the time left, one last test happens at the deadline, and a
    // success found there still counts.
    for (;;) {
        const auto start = clock::now();
        if (done()) return true;
        const auto now = clock::now();
        if (now >= deadline) return false;
        auto sleep = std::max<clock::duration>(pause, now - start);
        std::this_thread::sleep_for(std::min<clock::duration>(sleep, deadline - now));
        // Integer arithmetic makes the pauses 2, 4, 7, 11, 17, 26, 40 and then 61 ms, where growth
        // stops because 61 is no longer below 50.
        if (pause < std::chrono::milliseconds(50))
            pause += pause / 2 + std::chrono::milliseconds(1);
    }
}

// ---------------------------------------------------------------- processes

bool built_with_asan() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // Clang answers through __has_feature. The call sits in a nested #if because a preprocessor
    // without that operator could not parse it, even behind a defined() test on the same line.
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
        // The 50 ms limit bounds how long a reader takes to notice stop_readers; a plain blocking
        // read could wait forever on a pipe that a grandchild keeps open.
        int ready = poll(&pfd, 1, 50);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) {
            // The flag is looked at only when nothing is readable, so output already in the pipe
            // when the program ends is still collected.
            if (p->stop_readers.load()) break;
            continue;
        }
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            break;
        }
        // A closed pipe also makes poll report readiness, and read then returns 0. This is the
        // normal way out, once the last write end is gone.
        if (n == 0) break;
        // The lock covers just the append, not the poll or the read, so a test thread that copies
        // the text never waits for the program to print something.
        std::lock_guard<std::mutex> lock(p->mutex);
        text->append(buffer, static_cast<size_t>(n));
    }
}

// Storing -1 makes a second call do nothing, which lets join_readers run repeatedly without
// closing a number that has since been given to another file.
void close_fd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// Translates a raw wait status. On Linux exit(3) arrives as 768 and gives code 3, while death by
// SIGKILL arrives as 9 and gives signal 9. Exit codes keep their low eight bits, so exit(256)
// reads as 0. A status of neither sort leaves the default ExitInfo.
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
    // F_DUPFD_CLOEXEC picks the lowest free descriptor from 3 upwards. The original is closed
    // whether or not this works, so the caller owns just the returned descriptor, or nothing when
    // it is -1.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

// A close-on-exec pipe whose ends are both above the standard streams.
bool make_pipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) {
        fds[0] = fds[1] = -1;
        return false;
    }
    fds[0] = above_stdio(fds[0]);
    fds[1] = above_stdio(fds[1]);
    // Moving either end can fail by itself. The surviving end is then closed, so callers get two
    // usable descriptors or a pair of -1 and never need to handle half a pipe.
    if (fds[0] >= 0 && fds[1] >= 0) return true;
    if (fds[0] >= 0) close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
    fds[0] = fds[1] = -1;
    return false;
}

// The order matters: set the flag, join, then close. Closing first would pull the descriptor from
// under a thread still polling it, and the number could be reused by another open. After the joins
// the collected texts no longer change.
void join_readers(Program& p) {
    p.stop_readers = true;
    if (p.out_reader.joinable()) p.out_reader.join();
    if (p.err_reader.joinable()) p.err_reader.join();
    close_fd(&p.out_fd);
    close_fd(&p.err_fd);
}

// Kills (SIGKILL) the process if it still runs, reaps it and joins the
// readers. Safe to call twice.
void stop_program(Program& p) {
    // The reaped test protects other processes: once a child has been waited for, the kernel may
    // reuse its pid, and a late kill would hit a stranger.
    if (p.pid > 0 && !p.reaped) {
        kill(p.pid, SIGKILL);
        int status = 0;
        pid_t r;
        do {
            r = waitpid(p.pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        if (r == p.pid) p.exit_info = decode_status(status);
        p.reaped = true;
    }
    // Joining comes after the kill, so the program's own write ends are closed and the readers can
    // drain the pipes to their end. It also runs for a process that was reaped earlier, whose
    // readers may still be joinable.
    join_readers(p);
}

// Everything the child needs, gathered before the fork. spawn takes it by value, so the strings
// that argv and envp point into live until exec has copied them.
struct SpawnRequest {
    std::string path;
    std::vector<std::string> argv;  // argv[0] included
    std::vector<std::string> env;
    int keep_fd = -1;  // inherited across exec
    // Closed after the standard streams have been redirected, so listing 1, for instance, starts
    // the program with no stdout at all.
    std::vector<int> closed_fds;
    // In bytes, applied as RLIMIT_AS; 0 leaves the inherited limit alone.
    std::uint64_t address_space_limit = 0;
};

// The pointers refer to the strings inside v, so v must outlive the result and stay unmodified.
// The trailing null is the end marker that execve requires.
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
    // Saved first, because the writes below may change errno. The parent reads this raw int from
    // the report pipe and prints its meaning.
    int err = errno;
    ssize_t ignored = write(report_fd, &err, sizeof err);
    static_cast<void>(ignored);
    ignored = write(2, what, strlen(what));
    // _exit skips the atexit handlers and stdio buffers copied from the test process; exit would
    // run them a second time in the child.
    _exit(127);
}

// Starts a child whose stdout and stderr feed the reader threads, and returns true once exec has
// gone through. The report pipe tells the outcomes apart: a successful exec closes it, which reads
// as end of file, while a failing step in the child writes its errno there.
bool spawn(Program& p, SpawnRequest req) {
    if (p.pid > 0 && !p.reaped) {
        std::fprintf(stderr, "e2e: program struct already in use (pid %d)\n",
                     static_cast<int>(p.pid));
        return false;
    }
    // A program reaped by program_exited alone still has its reader threads. They must be joined
    // here, since assigning to a joinable std::thread further down would terminate the test
    // process.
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
    // The chain stops at the first failure, so pipes not reached keep their initial -1 and the
    // cleanup loop passes over them.
    if (null_fd < 0 || !make_pipe(out_pipe) || !make_pipe(err_pipe) || !make_pipe(report_pipe)) {
        std::fprintf(stderr, "e2e: cannot create pipes: %s\n", strerror(errno));
        for (int fd : {null_fd, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], report_pipe[0],
                       report_pipe[1]})
            if (fd >= 0) close(fd);
        return false;
    }

    // Both arrays are built before the fork because they allocate. In the child another thread's
    // heap lock may be held forever, so a malloc there could hang.
    std::vector<char*> argv = c_strings(req.argv);
    std::vector<char*> envp = c_strings(req.env);
    rlimit limit{};
    // Soft and hard limit are equal, so an unprivileged program cannot raise its own limit again.
    limit.rlim_cur = limit.rlim_max = req.address_space_limit;
    const pid_t parent = getpid();

    pid_t pid = fork();
    if (pid == 0) {
        int report = report_pipe[1];
        // Asks the kernel to kill the child when its parent goes, so an aborted test leaves no
        // program behind. Linux ties this to the thread that forked, so spawn must be called from
        // a thread that outlives the program.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_fail(report, "e2e: prctl failed\n");
        if (getppid() != parent) _exit(127);  // the test died before prctl
        // The signal mask survives both fork and exec. Clearing it keeps a signal blocked in the
        // calling thread, SIGTERM for example, from being blocked in the program too.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // dup2 leaves close-on-exec off on the copies, so these three survive exec while the
        // originals vanish. It relies on the sources being above 2: a descriptor duplicated onto
        // itself would keep the flag and be closed by exec.
        if (dup2(null_fd, 0) < 0 || dup2(out_pipe[1], 1) < 0 || dup2(err_pipe[1], 2) < 0)
            child_fail(report, "e2e: dup2 failed\n");
        for (int fd : req.closed_fds) close(fd);
        // make_pipe sets close-on-exec on both ends. Clearing it here, in the child, keeps the
        // parent's copy from leaking into other programs started meanwhile.
        if (req.keep_fd >= 0 && fcntl(req.keep_fd, F_SETFD, 0) != 0)
            child_fail(report, "e2e: fcntl failed\n");
        // The limit is inherited across exec. It is set last, so the earlier steps of the child
        // run without it.
        if (req.address_space_limit > 0 && setrlimit(RLIMIT_AS, &limit) != 0)
            child_fail(report, "e2e: setrlimit failed\n");
        execve(req.path.c_str(), argv.data(), envp.data());
        child_fail(report, "e2e: execve failed\n");
    }
    // The parent must drop its copies of the write ends: with them open, the read of the report
    // pipe below would never see end of file, and neither would the readers.
    close(null_fd);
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
        // Blocks until the child has reached exec or failed. A return of 0 means the pipe was
        // closed without a report, and a positive count means child_errno holds the reason.
        n = read(report_pipe[0], &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    close(report_pipe[0]);

    // Set before the failure check, so that a child that could not exec is reaped and its readers
    // are joined by the same stop_program that ends a running one.
    p.pid = pid;
    p.out_fd = out_pipe[0];
    p.err_fd = err_pipe[0];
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
                                       std::string* asan_options,
                                       std::string* lsan_options = nullptr) {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        // Searching backwards from position 0 can match nowhere but at the start, which makes this
        // a prefix test. The 13 below is the length of the name with its equals sign.
        if (asan_options != nullptr && entry.rfind("ASAN_OPTIONS=", 0) == 0) {
            *asan_options = entry.substr(13);
            continue;
        }
        if (lsan_options != nullptr && entry.rfind("LSAN_OPTIONS=", 0) == 0) {
            *lsan_options = entry.substr(13);
            continue;
        }
        bool dropped = false;
        // The names carry their equals sign, so dropping "DISPLAY=" does not also drop a variable
        // whose longer name merely begins with DISPLAY.
        for (const std::string& name : drop)
            if (entry.rfind(name, 0) == 0) dropped = true;
        if (!dropped) out.push_back(entry);
    }
    return out;
}

// Joins two colon-separated option lists: "a=1" and "b=2" give "a=1:b=2", and "a=1:" gives the
// same without a doubled colon. Sanitizers let the later of two equal options win, so b overrides
// a.
std::string join_options(std::string a, const std::string& b) {
    if (b.empty()) return a;
    if (!a.empty() && a.back() != ':') a += ':';
    return a + b;
}

// The member pointer selects which stream to watch. Each poll passes the whole text since the
// start, not just the new part.
bool stream_wait(const Program& p, const std::string Program::*text,
                 const std::function<bool(const std::string&)>& done, double timeout_seconds) {
    return wait_until(
        [&] {
            std::string copy;
            {
                std::lock_guard<std::mutex> lock(p.mutex);
                copy = p.*text;
            }
            // Runs on the copy with the lock released, so a slow predicate does not hold up the
            // reader, and one that calls program_stdout on the same program does not deadlock.
            return done(copy);
        },
        timeout_seconds);
}

}  // namespace

// The readers hold a pointer to this object and its strings, so they must be joined before the
// members go away. For the same reason a Program has to stay at one address while it runs.
Program::~Program() { stop_program(*this); }

// Derives the child's environment from the test's own, with the display fixed to x, and hands the
// rest to spawn. It returns once the program has been executed, which says nothing yet about its
// window; find_window waits for that.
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
    // Names that are set again below are removed first. With two entries of one name, getenv would
    // normally return the earlier, inherited one.
    req.env = inherited_env({"DISPLAY=", "LIBGL_ALWAYS_SOFTWARE="}, &asan, &lsan);
    // Leak detection stays on; what the GL driver never frees is suppressed
    // by its library (lsan.supp). Mesa unloads the driver at exit, before
    // LeakSanitizer reports, which leaves its frames nameless; preloaded,
    // the driver stays mapped and named (ASan then need not come first).
    std::vector<std::string> defaults = {
        "DISPLAY=" + x.display_name, "LIBGL_ALWAYS_SOFTWARE=1",
        "LSAN_OPTIONS=" +
            join_options(lsan, "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0")};
    // An empty GL_DRIVER turns the preload off. The link order check has to be disabled with it,
    // because ASan otherwise refuses to start when another library is loaded ahead of its runtime.
    if (built_with_asan() && GL_DRIVER[0] != '\0') {
        asan = join_options(asan, "verify_asan_link_order=0");
        std::string preload = GL_DRIVER;
        // An inherited preload is merged rather than replaced: "LD_PRELOAD=/a.so" becomes "/a.so:"
        // followed by the driver.
        for (auto e = req.env.begin(); e != req.env.end(); ++e)
            if (e->rfind("LD_PRELOAD=", 0) == 0) {
                preload = e->substr(11) + ":" + preload;
                // Erasing invalidates the iterator, so the loop must stop here.
                req.env.erase(e);
                break;
            }
        defaults.push_back("LD_PRELOAD=" + preload);
    }
    // The caller's options come last and so override both the inherited ones and the link order
    // setting added above.
    defaults.push_back("ASAN_OPTIONS=" + join_options(asan, options.asan_options));
    req.env.insert(req.env.end(), defaults.begin(), defaults.end());
    req.address_space_limit = options.address_space_limit;
    req.closed_fds = options.closed_fds;
    return spawn(p, std::move(req));
}

// A snapshot that may be cut in mid-line while the program runs. It is final once wait_for_exit
// has returned true, since that joins the readers.
std::string program_stdout(const Program& p) {
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.out_text;
}

std::string program_stderr(const Program& p) {
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.err_text;
}

// Unlike wait_for_stdout this prints nothing on a timeout, so the caller has to explain the
// failure.
bool wait_for_stdout_match(const Program& p, const std::function<bool(const std::string&)>& done,
                           double timeout_seconds) {
    return stream_wait(p, &Program::out_text, done, timeout_seconds);
}

namespace {

// Matches text printed at any time since the start, including before this call. To wait for a
// repeat of the same message, a test needs a predicate based on count_occurrences.
bool wait_for_text(const Program& p, const std::string Program::*text, const char* stream,
                   const std::string& needle, double timeout_seconds) {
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

int count_occurrences(const std::string& text, const std::string& needle) {
    // An empty needle is found at every position and has size 0, so the loop below would never
    // advance.
    if (needle.empty()) return 0;
    int count = 0;
    // The search resumes behind each match, so overlaps are not counted: "aa" occurs twice in
    // "aaaa", not three times.
    for (size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// Polls without blocking, and reaps the child on the first call that finds it ended. The status
// can be fetched from the kernel just once, so it is kept in exit_info and later calls answer from
// the reaped flag. A program never started counts as exited.
bool program_exited(Program& p) {
    if (p.pid <= 0) return true;
    if (p.reaped) return true;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(p.pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    if (r == p.pid) p.exit_info = decode_status(status);
    p.reaped = true;  // also when waitpid failed: nothing left to wait for
    return true;
}

bool wait_for_exit(Program& p, double timeout_seconds, ExitInfo* info) {
    // Checked separately because program_exited answers true here, and the caller would receive an
    // exit status that no process produced.
    if (p.pid <= 0) {
        std::fprintf(stderr, "e2e: wait_for_exit: no program started\n");
        return false;
    }
    if (!wait_until([&] { return program_exited(p); }, timeout_seconds)) {
        std::fprintf(stderr, "e2e: pid %d still running after %.1f s\n", static_cast<int>(p.pid),
                     timeout_seconds);
        return false;
    }
    // After the joins the captured output is complete, so a test may read it right away. On a
    // timeout this is not reached: the program keeps running and its readers keep collecting.
    join_readers(p);
    if (info) *info = p.exit_info;
    return true;
}

// Gives texts such as "exit 3" or "signal 11 (SIGSEGV)". sigabbrev_np returns null for a number it
// does not know, hence the question mark.
std::string describe_exit(const ExitInfo& e) {
    if (e.exited) return "exit " + std::to_string(e.code);
    if (e.signaled) {
        const char* name = sigabbrev_np(e.signal);
        return "signal " + std::to_string(e.signal) + " (SIG" + (name ? name : "?") + ")";
    }
    return "not ended";
}

// ---------------------------------------------------------------- X server

namespace {

// Xlib's default error handler exits the process; record errors instead so a
// vanished window or an off-screen grab is a failed call, not a dead test.
std::atomic<int> g_x_error{0};
// A counter rather than a flag, so the end of an inner QuietErrors does not turn messages back on
// for an outer one.
std::atomic<int> g_x_quiet{0};

// Xlib calls this when it reads an error from the connection, which can be long after the request
// that caused it. Callers therefore need an XSync before they look at g_x_error.
int record_x_error(Display* display, XErrorEvent* event) {
    g_x_error = event->error_code;
    if (g_x_quiet.load() == 0) {
        char text[256] = {};
        XGetErrorText(display, event->error_code, text, sizeof text);
        std::fprintf(stderr, "e2e: X error: %s (request %d.%d)\n", text, event->request_code,
                     event->minor_code);
    }
    return 0;
}

// Xlib ends the process after this returns; say why first.
int report_lost_server(Display* display) {
    std::fprintf(stderr, "e2e: lost the connection to X server %s (did it end?)\n",
                 DisplayString(display));
    return 0;
}

void install_error_handler() {
    // The handlers are global to the process, not tied to a display, so one installation serves
    // every server a test starts.
    static std::once_flag once;
    std::call_once(once, [] {
        XSetErrorHandler(record_x_error);
        XSetIOErrorHandler(report_lost_server);
    });
}

// Brackets calls whose X errors are expected and should only be counted.
struct QuietErrors {
    Display* display;
    explicit QuietErrors(Display* d) : display(d) {
        // The round trip brings in errors of earlier requests while they are still reported, so
        // clearing the code afterwards does not blame them on the bracketed calls. The code is
        // shared: a nested bracket would clear what the outer one has recorded.
        XSync(display, False);
        g_x_error = 0;
        ++g_x_quiet;
    }
    ~QuietErrors() {
        // Collects errors still under way before messages are turned on again.
        XSync(display, False);
        --g_x_quiet;
    }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;
    bool failed() {
        // Requests are buffered and answered late; after this round trip the server has dealt with
        // each one sent so far, so a zero code really means no error.
        XSync(display, False);
        return g_x_error.load() != 0;
    }
};

// spawn uses execve, which does not search PATH itself. Empty entries, which a shell takes as the
// current directory, are skipped, and /usr/bin is tried last even when PATH lacks it.
std::string find_in_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    dirs += ":/usr/bin";
    size_t start = 0;
    // The last entry has no colon after it: end becomes the size, start moves one past it, and the
    // loop ends.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return "";
}

// Serves both as the executable to look up and as the name in messages.
const char* server_name(XServerKind kind) {
    return kind == XServerKind::XORG_DUMMY ? "Xorg" : "Xvfb";
}

// The end of `text`, which says why; the usage text can be long.
std::string tail_of(std::string text, size_t keep) {
    // With a keep of 3000, a text of 3001 characters loses its first one and gains the marker
    // line; one of exactly 3000 is returned unchanged.
    if (text.size() > keep) text = "...\n" + text.substr(text.size() - keep);
    return text;
}

void report_server_output(const XServer& x) {
    std::string text = program_stdout(x.server) + program_stderr(x.server);
    std::fprintf(stderr, "e2e: %s output:\n%s\n", server_name(x.kind), tail_of(text, 3000).c_str());
    if (x.log_path.empty()) return;
    // Xorg explains itself in its log: its errors, and the last lines.
    std::string all;
    if (FILE* f = std::fopen(x.log_path.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) all.append(buffer, n);
        std::fclose(f);
    }
    std::string errors;
    for (const std::string& line : complete_lines(all))
        if (line.find("(EE)") != std::string::npos) errors += line + "\n";
    std::fprintf(stderr, "e2e: errors in %s:\n%s\ne2e: its end:\n%s\n", x.log_path.c_str(),
                 tail_of(errors, 3000).c_str(), tail_of(all, 1500).c_str());
}

// Xorg first renames a log file that exists already to <name>.old: the one
// created to reserve the name.
void remove_log(XServer& x) {
    if (!x.log_path.empty()) {
        unlink(x.log_path.c_str());
        unlink((x.log_path + ".old").c_str());
    }
    x.log_path.clear();
}

// Ends a server that failed to start, after showing why.
void discard_server(XServer& x) {
    // Stopping comes first because it joins the readers and so completes the output. The log must
    // be shown before remove_log deletes it and clears its path.
    stop_program(x.server);
    report_server_output(x);
    remove_log(x);
    x.display_number = -1;
    x.display_name.clear();
}

// The command line of the server of `options.kind`, reporting its display
// number on `display_fd`; false (with the reason on stderr) if it cannot run.
bool server_command(XServer& x, const XServerOptions& options, int display_fd, SpawnRequest* req) {
    const char* name = server_name(options.kind);
    req->path = find_in_path(name);
    if (req->path.empty()) {
        std::fprintf(stderr, "e2e: %s not found on PATH (package %s)\n", name,
                     options.kind == XServerKind::XORG_DUMMY
                         ? "xserver-xorg-core, with xserver-xorg-video-dummy"
                         : "xvfb");
        return false;
    }
    if (options.kind == XServerKind::XVFB) {
        // The screen argument has the form width, height, depth: 800, 600 and 24 give
        // "800x600x24". With -noreset the server keeps its state when the last client disconnects,
        // as it would otherwise start over between connections.
        req->argv = {"Xvfb",
                     "-displayfd",
                     std::to_string(display_fd),
                     "-screen",
                     "0",
                     std::to_string(options.width) + "x" + std::to_string(options.height) + "x" +
                         std::to_string(options.depth),
                     "-nolisten",
                     "tcp",
                     "-noreset"};
    } else {
        char path[] = "/tmp/vandrel-xorg-XXXXXX.log";
        // The 4 is the length of the ".log" suffix that follows the six replaced characters.
        // Creating the file reserves a unique name, so servers running side by side do not share a
        // log.
        int fd = mkstemps(path, 4);
        if (fd < 0) {
            std::fprintf(stderr, "e2e: cannot create the Xorg log file: %s\n", strerror(errno));
            return false;
        }
        close(fd);
        // Recorded as soon as the file exists, so that remove_log can delete it on each later
        // failure path.
        x.log_path = path;
        // A seat other than seat0 has no virtual terminal: the server takes
        // none over and needs none, however many run side by side.
        req->argv = {"Xorg",     "-displayfd",      std::to_string(display_fd),
                     "-config",  XORG_DUMMY_CONFIG, "-logfile",
                     x.log_path, "-noreset",        "-nolisten",
                     "tcp",      "-seat",           "seat1"};
    }
    req->argv.insert(req->argv.end(), options.extra_args.begin(), options.extra_args.end());
    return true;
}

// Reads the display number that the server writes to -displayfd once it accepts
// connections. -1 on timeout or if the server ends first.
int read_display_number(int fd, double timeout_seconds) {
    std::string text;
    bool ended = false;
    wait_until(
        [&] {
            // A zero timeout keeps the check from blocking, since read is called just when data or
            // end of file is waiting. The pauses and the deadline belong to wait_until.
            pollfd pfd{fd, POLLIN, 0};
            while (!ended && poll(&pfd, 1, 0) > 0) {
                char buffer[32];
                ssize_t n = read(fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0)
                    ended = true;  // the server closed it: it has ended
                else
                    text.append(buffer, static_cast<size_t>(n));
            }
            return ended || text.find('\n') != std::string::npos;
        },
        timeout_seconds);
    // The newline marks the number as complete. If "9" and "9\n" arrive in two reads, parsing
    // after the first would give display 9 instead of 99.
    if (text.find('\n') == std::string::npos) return -1;
    char* end = nullptr;
    long number = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || number < 0) return -1;
    return static_cast<int>(number);
}

// Closes the connection, ends the server and removes its log file. Safe to
// call twice.
void stop_xserver(XServer& x) {
    // The connection must be closed while the server still lives. Talking to a dead server makes
    // Xlib call its I/O error handler and then end the test process.
    if (x.display) {
        XCloseDisplay(x.display);
        x.display = nullptr;
    }
    if (x.server.pid > 0 && !x.server.reaped) {
        // A terminated server removes its lock file and socket; a killed
        // one leaves them for the next server to clean up.
        kill(x.server.pid, SIGTERM);
        // Up to 10 seconds for an orderly end; stop_program below kills a server that has not gone
        // by then.
        wait_until([&] { return program_exited(x.server); }, 10.0);
    }
    stop_program(x.server);
    remove_log(x);
    x.display_number = -1;
    x.display_name.clear();
}

}  // namespace

XServer::~XServer() { stop_xserver(*this); }

// On success the display is open, XTEST is available and the screen size is known. Each failure
// path ends what was started and removes the log, so the same struct can be used for another
// attempt.
bool start_xserver(XServer& x, const XServerOptions& options) {
    if (x.display) {
        std::fprintf(stderr, "e2e: start_xserver: already running on %s\n", x.display_name.c_str());
        return false;
    }
    install_error_handler();
    x.kind = options.kind;
    const char* name = server_name(x.kind);
    int fds[2];
    if (!make_pipe(fds)) {
        std::fprintf(stderr, "e2e: pipe: %s\n", strerror(errno));
        return false;
    }
    SpawnRequest req;
    if (!server_command(x, options, fds[1], &req)) {
        close(fds[0]);
        close(fds[1]);
        remove_log(x);
        return false;
    }
    std::string unused;
    req.env = inherited_env({}, &unused);
    if (!unused.empty()) req.env.push_back("ASAN_OPTIONS=" + unused);
    // The server inherits the write end under this same number, which is the one already written
    // into its command line.
    req.keep_fd = fds[1];
    bool started = spawn(x.server, std::move(req));
    // With the parent's copy closed, a server that dies early produces end of file, so
    // read_display_number returns at once instead of waiting for the timeout.
    close(fds[1]);
    if (!started) {
        close(fds[0]);
        remove_log(x);
        return false;
    }

    const auto t0 = std::chrono::steady_clock::now();
    int number = read_display_number(fds[0], kE2eTimeout);
    close(fds[0]);
    if (number < 0) {
        std::fprintf(stderr, "e2e: %s did not report a display within %.1f s\n", name, kE2eTimeout);
        discard_server(x);
        return false;
    }
    x.display_number = number;
    x.display_name = ":" + std::to_string(number);

    // Both start-up steps share one time budget. Connecting gets what the first step left over,
    // but at least a second.
    double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    bool connected = wait_until(
        [&] {
            // A dead server ends the wait early with true, so success is judged by x.display
            // below, and the returned value merely refines the message.
            if (program_exited(x.server)) return true;
            x.display = XOpenDisplay(x.display_name.c_str());
            return x.display != nullptr;
        },
        std::max(1.0, kE2eTimeout - spent));
    if (!x.display) {
        std::fprintf(stderr, "e2e: cannot connect to %s on %s%s\n", name, x.display_name.c_str(),
                     connected ? " (server ended)" : "");
        discard_server(x);
        return false;
    }
    int event_base, error_base, major, minor;
    // The key, button and pointer functions all send their events through XTEST, so a server
    // without it is rejected here rather than at the first input.
    if (!XTestQueryExtension(x.display, &event_base, &error_base, &major, &minor)) {
        std::fprintf(stderr, "e2e: %s on %s has no XTEST extension\n", name,
                     x.display_name.c_str());
        stop_xserver(x);
        return false;
    }
    x.width = DisplayWidth(x.display, DefaultScreen(x.display));
    x.height = DisplayHeight(x.display, DefaultScreen(x.display));
    return true;
}

// ---------------------------------------------------------------- windows

namespace {

// The length 1024 counts 32-bit units, so up to 4096 bytes of title are read. Data of another type
// or format is ignored but still has to be freed.
std::string net_wm_name(Display* d, Window w) {
    Atom name = XInternAtom(d, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, w, name, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (type == utf8 && format == 8) out.assign(data, data + count);
        XFree(data);
    }
    return out;
}

std::string wm_name(Display* d, Window w) {
    char* name = nullptr;
    std::string out;
    if (XFetchName(d, w, &name) && name) {
        out = name;
        XFree(name);
    }
    return out;
}

bool is_viewable(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return false;
    // IsViewable requires the ancestors to be mapped as well; a mapped window inside an unmapped
    // parent does not qualify.
    return a.map_state == IsViewable;
}

// Depth-first search of the window tree under `w`. Errors (a window that
// vanished meanwhile) are counted by the caller's QuietErrors.
Window search_tree(Display* d, Window w, const std::string& title) {
    // The window itself is tested before its children, so with equal titles the outermost viewable
    // one on a branch wins. Its attributes are fetched only after a title has matched.
    if ((wm_name(d, w) == title || net_wm_name(d, w) == title) && is_viewable(d, w)) return w;
    Window root_return, parent_return;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &root_return, &parent_return, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) found = search_tree(d, children[i], title);
    if (children) XFree(children);
    return found;
}

}  // namespace

bool find_window(const XServer& x, const std::string& title, double timeout_seconds, Window* out) {
    if (!x.display) return false;
    Window found = 0;
    wait_until(
        [&] {
            // A new bracket for each attempt: windows may vanish between the listing of the tree
            // and the reading of their titles, and such errors should neither be printed nor end
            // the search.
            QuietErrors quiet(x.display);
            found = search_tree(x.display, DefaultRootWindow(x.display), title);
            return found != 0;
        },
        timeout_seconds);
    if (!found) {
        std::fprintf(stderr, "e2e: no viewable window titled \"%s\" within %.1f s\n", title.c_str(),
                     timeout_seconds);
        return false;
    }
    if (out) *out = found;
    return true;
}

std::string window_title(const XServer& x, Window w) {
    if (!x.display) return "";
    QuietErrors quiet(x.display);
    std::string name = net_wm_name(x.display, w);
    // The UTF-8 title is preferred, with the older WM_NAME property as the fallback. A window that
    // has gone yields an empty string.
    if (name.empty()) name = wm_name(x.display, w);
    return name;
}

bool window_geometry(const XServer& x, Window w, WindowGeometry* out) {
    if (!x.display || !out) return false;
    QuietErrors quiet(x.display);
    XWindowAttributes a;
    Window child;
    int sx = 0, sy = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame. Translating the window's origin (0,0) to the root gives the true screen position.
    if (!XGetWindowAttributes(x.display, w, &a) ||
        !XTranslateCoordinates(x.display, w, DefaultRootWindow(x.display), 0, 0, &sx, &sy,
                               &child) ||
        quiet.failed()) {
        std::fprintf(stderr, "e2e: cannot read geometry of window 0x%lx\n", w);
        return false;
    }
    out->x = sx;
    out->y = sy;
    out->width = a.width;
    out->height = a.height;
    out->viewable = a.map_state == IsViewable;
    return true;
}

bool wait_for_geometry(const XServer& x, Window w,
                       const std::function<bool(const WindowGeometry&)>& done,
                       double timeout_seconds, WindowGeometry* last) {
    WindowGeometry g;
    // The predicate sees only geometry that was read successfully. The last reading is handed back
    // on a timeout too, so a test can report it.
    bool ok = wait_until([&] { return window_geometry(x, w, &g) && done(g); }, timeout_seconds);
    if (last) *last = g;
    if (!ok)
        std::fprintf(stderr, "e2e: window 0x%lx geometry stayed %dx%d at (%d,%d)\n", w, g.width,
                     g.height, g.x, g.y);
    return ok;
}

bool focus_window(const XServer& x, Window w) {
    if (!x.display) return false;
    QuietErrors quiet(x.display);
    // The server refuses the focus to a window that is not viewable, which shows up as an X error.
    // Fake key events go to the focused window, so this must succeed before keys are sent.
    XSetInputFocus(x.display, w, RevertToPointerRoot, CurrentTime);
    if (quiet.failed()) {
        std::fprintf(stderr, "e2e: cannot focus window 0x%lx\n", w);
        return false;
    }
    return true;
}

bool resize_window(const XServer& x, Window w, int width, int height) {
    // X rejects a zero size, and a negative one would turn into a huge number in the unsigned
    // casts.
    if (!x.display || width <= 0 || height <= 0) return false;
    QuietErrors quiet(x.display);
    XResizeWindow(x.display, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(x.display, False);
    // Success means the server accepted the request. A window manager may still alter it and the
    // program redraws later, so tests follow up with wait_for_geometry.
    if (quiet.failed()) {
        std::fprintf(stderr, "e2e: cannot resize window 0x%lx\n", w);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- input

namespace {

// The event was already queued when the arguments were evaluated. The round trip makes the server
// process it before the test goes on, which keeps successive inputs in order.
bool synced(const XServer& x, bool sent, const char* what) {
    XSync(x.display, False);
    if (!sent) std::fprintf(stderr, "e2e: XTest %s failed\n", what);
    return sent;
}

bool valid_button(int button) {
    if (button >= 1 && button <= 5) return true;
    std::fprintf(stderr, "e2e: no mouse button %d (1..5)\n", button);
    return false;
}

// Keycode for `sym` and whether Shift is needed to produce it.
bool key_for(const XServer& x, KeySym sym, KeyCode* code, bool* shift) {
    *code = XKeysymToKeycode(x.display, sym);
    // Keycode 0 is never a real key; it means the keymap has no such symbol.
    if (*code == 0) {
        const char* name = XKeysymToString(sym);
        std::fprintf(stderr, "e2e: keysym %s (0x%lx) is not on the keymap\n", name ? name : "?",
                     sym);
        return false;
    }
    int per_code = 0;
    KeySym* syms = XGetKeyboardMapping(x.display, *code, 1, &per_code);
    *shift = false;
    if (syms && per_code > 0) {
        KeySym lower = 0, upper = 0;
        XConvertCase(syms[0], &lower, &upper);
        // On a key listing a and A, XK_a needs no Shift while XK_A matches the second entry and
        // does. If the key lists just a, X implies the capital, which the second condition covers.
        // A symbol found in later columns leaves shift false.
        if (syms[0] != sym) {
            bool at_shift_level = per_code > 1 && syms[1] == sym;
            bool implied_upper =
                (per_code < 2 || syms[1] == NoSymbol) && sym == upper && sym != lower;
            *shift = at_shift_level || implied_upper;
        }
    }
    if (syms) XFree(syms);
    return true;
}

bool key_event(const XServer& x, KeyCode code, bool down) {
    // XTest takes a delay as its last argument; CurrentTime is 0, so the event is sent at once.
    return XTestFakeKeyEvent(x.display, code, down ? True : False, CurrentTime) != 0;
}

}  // namespace

bool move_pointer(const XServer& x, int screen_x, int screen_y) {
    if (!x.display) return false;
    return synced(x,
                  XTestFakeMotionEvent(x.display, DefaultScreen(x.display), screen_x, screen_y,
                                       CurrentTime) != 0,
                  "motion");
}

bool move_pointer_in_window(const XServer& x, Window w, int wx, int wy) {
    WindowGeometry g;
    if (!window_geometry(x, w, &g)) return false;
    // For a window at (100,50) the point (10,20) becomes (110,70) on the screen. The geometry is
    // read anew on each call, so a moved window is still hit.
    return move_pointer(x, g.x + wx, g.y + wy);
}

bool pointer_position(const XServer& x, int* screen_x, int* screen_y) {
    if (!x.display) return false;
    Window root, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(x.display, DefaultRootWindow(x.display), &root, &child, &rx, &ry, &wx, &wy,
                       &mask)) {
        std::fprintf(stderr, "e2e: XQueryPointer failed\n");
        return false;
    }
    if (screen_x) *screen_x = rx;
    if (screen_y) *screen_y = ry;
    return true;
}

bool press_button(const XServer& x, int button) {
    if (!x.display || !valid_button(button)) return false;
    return synced(
        x, XTestFakeButtonEvent(x.display, static_cast<unsigned>(button), True, CurrentTime) != 0,
        "button press");
}

bool release_button(const XServer& x, int button) {
    if (!x.display || !valid_button(button)) return false;
    return synced(
        x, XTestFakeButtonEvent(x.display, static_cast<unsigned>(button), False, CurrentTime) != 0,
        "button release");
}

bool press_key(const XServer& x, KeySym sym) {
    if (!x.display) return false;
    KeyCode code;
    bool shift;
    if (!key_for(x, sym, &code, &shift)) return false;
    bool ok = true;
    // Shift goes down before the key, since the program sees the modifier state at the moment of
    // the key press.
    if (shift) ok = key_event(x, XKeysymToKeycode(x.display, XK_Shift_L), true);
    // The call stands before the && so the key event is sent even when the Shift event failed; the
    // result still reports the failure.
    ok = key_event(x, code, true) && ok;
    return synced(x, ok, "key press");
}

bool release_key(const XServer& x, KeySym sym) {
    if (!x.display) return false;
    KeyCode code;
    bool shift;
    if (!key_for(x, sym, &code, &shift)) return false;
    // The reverse order of press_key: the key comes up while Shift is still held. The Shift
    // decision is made again from sym, so it must be the symbol that was pressed.
    bool ok = key_event(x, code, false);
    if (shift) ok = key_event(x, XKeysymToKeycode(x.display, XK_Shift_L), false) && ok;
    return synced(x, ok, "key release");
}

bool tap_key(const XServer& x, KeySym sym) { return press_key(x, sym) && release_key(x, sym); }

// ---------------------------------------------------------------- pixels

namespace {

// Describes where one colour lies in a pixel value: how far to shift it down, and its largest
// value. A max of 0 means the channel does not exist.
struct Channel {
    int shift = 0;
    unsigned long max = 0;
};

Channel channel_of(unsigned long mask) {
    Channel c;
    // Without a set bit the loop below would never end.
    if (mask == 0) return c;
    while (!(mask & 1)) {
        mask >>= 1;
        ++c.shift;
    }
    // The mask has been shifted down to bit 0, so it equals the largest value. A red mask of
    // 0xF800 gives shift 11 and max 31.
    c.max = mask;
    return c;
}

int channel_value(unsigned long pixel, Channel c) {
    if (c.max == 0) return 0;
    // Scales any channel width to 0..255. With five bits, 31 becomes 255 and 16 becomes 16 * 255 /
    // 31 = 131, rounded down.
    return static_cast<int>(((pixel >> c.shift) & c.max) * 255 / c.max);
}

// Reads rectangle `r` of drawable `d` into `out`, whose size the caller has
// set, with the rectangle's top-left corner at (at_x, at_y) of the image.
bool grab(const XServer& x, Drawable d, Rect r, Image* out, int at_x, int at_y) {
    if (!x.display || !out) return false;
    if (r.width <= 0 || r.height <= 0) {
        std::fprintf(stderr, "e2e: empty capture %dx%d\n", r.width, r.height);
        return false;
    }
    QuietErrors quiet(x.display);
    XImage* img = XGetImage(x.display, d, r.x, r.y, static_cast<unsigned>(r.width),
                            static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (!img || quiet.failed()) {
        if (img) XDestroyImage(img);
        std::fprintf(stderr,
                     "e2e: XGetImage of %dx%d at (%d,%d) failed (not viewable or "
                     "off screen?)\n",
                     r.width, r.height, r.x, r.y);
        return false;
    }
    // The masks come from the image itself, so the conversion works for 16-bit and 24-bit screens
    // alike.
    Channel red = channel_of(img->red_mask);
    Channel green = channel_of(img->green_mask);
    Channel blue = channel_of(img->blue_mask);
    for (int y = 0; y < r.height; ++y) {
        // Each row starts at its own offset, since the rectangle may be narrower than the image.
        // In an image 100 wide, row 0 of a grab placed at (2,1) starts at byte (1 * 100 + 2) * 3 =
        // 306. The rectangle must fit, as nothing is checked here.
        std::uint8_t* dst = &out->rgb[(static_cast<size_t>(at_y + y) * out->width + at_x) * 3];
        for (int xx = 0; xx < r.width; ++xx) {
            unsigned long pixel = XGetPixel(img, xx, y);
            *dst++ = static_cast<std::uint8_t>(channel_value(pixel, red));
            *dst++ = static_cast<std::uint8_t>(channel_value(pixel, green));
            *dst++ = static_cast<std::uint8_t>(channel_value(pixel, blue));
        }
    }
    XDestroyImage(img);
    return true;
}

// Intersects r with the image. For a 100x50 image, {-10, 40, 30, 30} becomes {0, 40, 20, 10}; a
// rectangle wholly outside gets a width or height of 0, never a negative one.
Rect clip(const Image& img, Rect r) {
    int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    int x1 = std::min(img.width, r.x + r.width), y1 = std::min(img.height, r.y + r.height);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

}  // namespace

Rgb pixel_at(const Image& img, int px, int py) {
    // Outside the image each channel is -1, a value no stored byte can have.
    if (px < 0 || py < 0 || px >= img.width || py >= img.height) return {-1, -1, -1};
    const std::uint8_t* p = &img.rgb[(static_cast<size_t>(py) * img.width + px) * 3];
    return {p[0], p[1], p[2]};
}

// Each channel is compared on its own and the limit is inclusive: at tolerance 2, 100 and 102 are
// near but 100 and 103 are not.
bool colour_near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

bool capture_window(const XServer& x, Window w, Image* out) {
    WindowGeometry g;
    if (!window_geometry(x, w, &g) || !out) return false;
    // X can only read the part of a window that lies on the screen (a
    // full-screen GLUT window may hang over the edges without a window
    // manager); the rest stays black.
    Image img;
    img.width = g.width;
    img.height = g.height;
    img.rgb.assign(static_cast<size_t>(g.width) * g.height * 3, 0);
    int screen_w = x.width, screen_h = x.height;
    {
        // The screen as it is now: a video mode switch may have resized it.
        Window root;
        int rx = 0, ry = 0;
        unsigned int rw = 0, rh = 0, border = 0, depth = 0;
        if (XGetGeometry(x.display, DefaultRootWindow(x.display), &root, &rx, &ry, &rw, &rh,
                         &border, &depth)) {
            screen_w = static_cast<int>(rw);
            screen_h = static_cast<int>(rh);
        }
    }
    // The screen expressed in window coordinates, cut to the window. A 200x100 window at (-20,0)
    // on an 800x600 screen gives {20, 0, 180, 100}: its first 20 columns cannot be read.
    Rect on_screen = clip(img, {-g.x, -g.y, screen_w, screen_h});
    if (on_screen.width == 0 || on_screen.height == 0) {
        std::fprintf(stderr, "e2e: window 0x%lx is entirely off the screen\n", w);
        return false;
    }
    // The image uses window coordinates, so source and target corner are the same. The caller's
    // image is replaced only after success.
    if (!grab(x, w, on_screen, &img, on_screen.x, on_screen.y)) return false;
    *out = std::move(img);
    return true;
}

int count_pixels(const Image& img, Rect r, const std::function<bool(Rgb)>& match) {
    // After clipping, match never receives the -1 colour that pixel_at returns for points outside,
    // so parts of r beyond the edge simply count nothing.
    Rect c = clip(img, r);
    int count = 0;
    for (int y = c.y; y < c.y + c.height; ++y)
        for (int xx = c.x; xx < c.x + c.width; ++xx)
            if (match(pixel_at(img, xx, y))) ++count;
    return count;
}

bool wait_for_image(const XServer& x, Window w, const std::function<bool(const Image&)>& done,
                    double timeout_seconds, Image* last) {
    // Declared outside the loop, so a failed capture leaves the previous picture in place. The
    // caller gets the last good one even on a timeout, or an empty image if no capture worked.
    Image img;
    bool ok = wait_until([&] { return capture_window(x, w, &img) && done(img); }, timeout_seconds);
    if (last) *last = std::move(img);
    if (!ok)
        std::fprintf(stderr,
                     "e2e: window 0x%lx did not show the expected image "
                     "within %.1f s\n",
                     w, timeout_seconds);
    return ok;
}

bool write_ppm(const Image& img, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "e2e: cannot write %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    std::fprintf(f, "P6\n%d %d\n255\n", img.width, img.height);
    size_t bytes = img.rgb.size();
    // The file is closed even after a short write. fclose flushes buffered data, so a full disk
    // may show up only there, and its result counts as well.
    bool ok = std::fwrite(img.rgb.data(), 1, bytes, f) == bytes;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "e2e: short write to %s\n", path.c_str());
    return ok;
}

// ---------------------------------------------------------------- desktop helpers

namespace {

// The request is an Xlib function such as XMapWindow, passed in so that the three callers share
// one error check. True means that the server raised no error, not that the program has reacted
// yet.
bool window_request(const XServer& x, Window w, int (*request)(Display*, Window),
                    const char* what) {
    if (!x.display) return false;
    QuietErrors quiet(x.display);
    request(x.display, w);
    XSync(x.display, False);
    if (quiet.failed()) {
        std::fprintf(stderr, "e2e: cannot %s window 0x%lx\n", what, w);
        return false;
    }
    return true;
}

}  // namespace

bool unmap_window(const XServer& x, Window w) {
    return window_request(x, w, XUnmapWindow, "unmap");
}

bool map_window(const XServer& x, Window w) { return window_request(x, w, XMapWindow, "map"); }

bool destroy_window(const XServer& x, Window w) {
    return window_request(x, w, XDestroyWindow, "destroy");
}

bool create_plain_window(const XServer& x, int screen_x, int screen_y, int width, int height,
                         Window* out) {
    if (!x.display || !out) return false;
    // The window belongs to the harness's connection and disappears when that is closed. The
    // trailing zeros are the border width, the border pixel and the background pixel.
    const Window w =
        XCreateSimpleWindow(x.display, DefaultRootWindow(x.display), screen_x, screen_y,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, 0);
    XMapWindow(x.display, w);
    XSync(x.display, False);
    *out = w;
    // The id has been stored already, so the caller can still destroy the window when it does not
    // become viewable in time.
    return wait_for_geometry(
        x, w, [](const WindowGeometry& g) { return g.viewable; }, kE2eTimeout);
}

bool current_video_mode(const XServer& x, int* width, int* height) {
    if (!x.display) return false;
    int event_base = 0, error_base = 0;
    if (!XF86VidModeQueryExtension(x.display, &event_base, &error_base)) {
        std::fprintf(stderr, "e2e: the server has no XFree86-VidModeExtension\n");
        return false;
    }
    int dot_clock = 0;
    XF86VidModeModeLine line{};
    if (!XF86VidModeGetModeLine(x.display, DefaultScreen(x.display), &dot_clock, &line)) {
        std::fprintf(stderr, "e2e: cannot read the video mode\n");
        return false;
    }
    // The mode line may carry driver data that Xlib allocated; it becomes the caller's to free.
    if (line.privsize > 0) XFree(line.c_private);
    *width = line.hdisplay;
    *height = line.vdisplay;
    return true;
}

// Returns user plus system time in kernel clock ticks, or -1 if the process cannot be read. A test
// compares two readings: 150 and then 170 means 20 ticks were used in between.
long long cpu_ticks(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    char buf[1024];
    // One byte is held back for the terminator, because the string functions below need one and
    // fread adds none.
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // The name in parentheses may hold spaces: fields count from its end.
    const char* p = std::strrchr(buf, ')');
    if (!p) return -1;
    unsigned long long utime = 0, stime = 0;
    // After ")": state, then fields 4..13, then utime (14) and stime (15).
    if (std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                    &stime) != 2)
        return -1;
    return static_cast<long long>(utime + stime);
}

}  // namespace e2e
