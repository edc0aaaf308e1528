// A pipe whose writer comes late and writes in pieces with pauses between
// them, as a program writing into a pipe does. A reader that does not wait
// for its writer, or takes a short read for the end, gets less than all.
// POSIX: a FIFO in a folder of the test's; Windows: a named pipe.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

class slowpipe {
  public:
    // The pipe's name is made now; its writer starts with start().
    slowpipe(const std::string &folder, std::vector<std::string> pieces)
        : parts(std::move(pieces)) {
#ifdef _WIN32
        (void)folder;
        name = "\\\\.\\pipe\\slowpipe-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(serial()++);
        server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                  1, 4096, 4096, 0, nullptr);
        made = server != INVALID_HANDLE_VALUE;
#else
        name = folder + "/slowpipe" + std::to_string(serial()++);
        made = mkfifo(name.c_str(), 0600) == 0;
#endif
    }
    slowpipe(const slowpipe &) = delete;
    slowpipe &operator=(const slowpipe &) = delete;
    ~slowpipe() { finish(); }

    bool ok() const { return made; }
    const std::string &path() const { return name; }

    // The writer comes 200 ms from now, and waits 300 ms between pieces.
    void start() {
        writer = std::thread([this] { write(); });
    }

    // Waits for the writer; true when every piece went out.
    bool finish() {
        if (!writer.joinable()) return written;
#ifdef _WIN32
        // A reader that never came: be one, so that the writer ends.
        if (!connected) {
            HANDLE h =
                CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            writer.join();
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
            return false;
        }
#endif
        writer.join();
        return written;
    }

  private:
    static int &serial() {
        static int next = 0;
        return next;
    }

    static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    void write() {
        pause(200);
#ifdef _WIN32
        connected = ConnectNamedPipe(server, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
        bool all = connected;
        for (size_t k = 0; k < parts.size() && all; k++) {
            if (k > 0) pause(300);
            DWORD n = 0;
            all = WriteFile(server, parts[k].data(), (DWORD)parts[k].size(), &n, nullptr) &&
                  n == parts[k].size();
        }
        FlushFileBuffers(server);
        CloseHandle(server);
#else
        // A reader that gives up early must cost this thread a write error,
        // not the test its life.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        // Without blocking, so that a reader that never comes cannot hold the
        // test: tried for 10 seconds.
        int fd = -1;
        for (int k = 0; k < 1000 && fd < 0; k++) {
            fd = open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno == ENXIO) pause(10);
            else if (fd < 0) break;
        }
        bool all = fd >= 0 && fcntl(fd, F_SETFL, 0) == 0;
        for (size_t k = 0; k < parts.size() && all; k++) {
            if (k > 0) pause(300);
            all = ::write(fd, parts[k].data(), parts[k].size()) == (ssize_t)parts[k].size();
        }
        if (fd >= 0) close(fd);
#endif
        written = all;
    }

    std::vector<std::string> parts;
    std::string name;
    bool made = false;
    bool written = false;
    std::thread writer;
#ifdef _WIN32
    HANDLE server = INVALID_HANDLE_VALUE;
    std::atomic<bool> connected{false};
#endif
};
