// X server: starting a private Xvfb or Xorg on a free display, connecting to
// it, reporting why it would not start, and ending it; also the X error
// handler that the other sections count errors with (QuietErrors).
#include "tests/e2e/harness.h"
#include "tests/e2e/harness/internal.h"

#include "tests/support/lines.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace e2e {

// Xlib's default error handler exits the process; record errors instead so a
// vanished window or an off-screen grab is a failed call, not a dead test.
std::atomic<int> g_x_error{0};
std::atomic<int> g_x_quiet{0};

namespace {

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
    static std::once_flag once;
    std::call_once(once, [] {
        XSetErrorHandler(record_x_error);
        XSetIOErrorHandler(report_lost_server);
    });
}
std::string find_in_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    dirs += ":/usr/bin";
    size_t start = 0;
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

const char* server_name(XServerKind kind) {
    return kind == XServerKind::XORG_DUMMY ? "Xorg" : "Xvfb";
}

// The end of `text`, which says why; the usage text can be long.
std::string tail_of(std::string text, size_t keep) {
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
        int fd = mkstemps(path, 4);
        if (fd < 0) {
            std::fprintf(stderr, "e2e: cannot create the Xorg log file: %s\n", strerror(errno));
            return false;
        }
        close(fd);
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
    if (text.find('\n') == std::string::npos) return -1;
    char* end = nullptr;
    long number = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || number < 0) return -1;
    return static_cast<int>(number);
}

// Closes the connection, ends the server and removes its log file. Safe to
// call twice.
void stop_xserver(XServer& x) {
    if (x.display) {
        XCloseDisplay(x.display);
        x.display = nullptr;
    }
    if (x.server.pid > 0 && !x.server.reaped) {
        // A terminated server removes its lock file and socket; a killed
        // one leaves them for the next server to clean up.
        kill(x.server.pid, SIGTERM);
        wait_until([&] { return program_exited(x.server); }, 10.0);
    }
    stop_program(x.server);
    remove_log(x);
    x.display_number = -1;
    x.display_name.clear();
}

}  // namespace

XServer::~XServer() { stop_xserver(*this); }

bool end_xserver(XServer& x, int signal) {
    if (x.display) {
        XCloseDisplay(x.display);
        x.display = nullptr;
    }
    if (x.server.pid <= 0 || x.server.reaped) {
        std::fprintf(stderr, "e2e: end_xserver: no server running\n");
        return false;
    }
    if (kill(x.server.pid, signal) != 0) {
        std::fprintf(stderr, "e2e: end_xserver: kill: %s\n", strerror(errno));
        return false;
    }
    if (wait_until([&] { return program_exited(x.server); }, kE2eTimeout)) return true;
    std::fprintf(stderr, "e2e: end_xserver: the server still runs after %.0f s\n", kE2eTimeout);
    return false;
}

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
    req.keep_fd = fds[1];
    bool started = spawn(x.server, std::move(req));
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
    x.display_name = std::string(":").append(std::to_string(number));

    double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    bool connected = wait_until(
        [&] {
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

}  // namespace e2e
