// x_request_gate DISPLAY FOLDER: stands between the window manager and the X
// server of display DISPLAY, so that a test can hold the window manager at
// the very request that matters: after a given request of its own, every
// later one waits, while the X server, and the program under test, go on.
// A window manager takes several steps for one change (a state, then a
// geometry, then a frame); a program that meets it between two steps does so
// only now and then, and a test must not leave that to chance. A window
// manager that holds the X server itself at that request (openbox does while
// it takes on a new window) holds every client with it, the program too.
//
// It listens on the TCP port of the first free display number from 100 on,
// loopback only, and writes that number to FOLDER/display once it listens.
// It reads commands, one a line, from the FIFO FOLDER/control:
//   hold-after OPCODE WINDOW [VALUE] hold once a request OPCODE for WINDOW
//                                    has gone through; where VALUE is given,
//                                    only one whose next field, a property's
//                                    atom or a configuration's value mask, is
//                                    VALUE
//   go                               let everything held go on
//   end                              the same, and hold no more
// and keeps FOLDER/state saying "held" or "going" and how many holds it has
// taken. What the X server sends passes unchanged.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The first display number tried for the gate's own port.
constexpr int FIRST_DISPLAY = 100;
constexpr int LAST_DISPLAY = 999;
constexpr int X_TCP_PORT = 6000;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "x_request_gate: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // The other end is gone; its read ends the pair.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// The file written whole, so that a reader never meets half of it.
void write_file(const std::string& path, const std::string& text) {
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << text << '\n';
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) fail("rename " + path);
}

// Which request the gate holds after.
struct Match {
    std::uint8_t opcode = 0;
    std::uint32_t window = 0;
    std::optional<std::uint32_t> value;
};

constexpr std::uint8_t CONFIGURE_WINDOW = 12;

// One client's connection to the X server through the gate. The client's
// bytes are cut into requests (the connection's setup first), so that the
// gate stops between two of them.
class Pair {
public:
    Pair(int client, int server) : client(client), server(server) {}
    ~Pair() {
        ::close(client);
        ::close(server);
    }
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;

    const int client;
    const int server;

    // Takes what the client sent.
    void received(const char* data, std::size_t size) { _pending.append(data, size); }

    // Sends on whole requests; returns, as soon as one matching `match` has
    // been sent, true, and sends nothing more.
    bool forward(const std::optional<Match>& match) {
        for (;;) {
            const std::optional<std::size_t> size = _next_size();
            if (!size || _pending.size() < *size) return false;
            const bool matched = _set_up && match && _matches(*match);
            write_all(server, _pending.data(), *size);
            _pending.erase(0, *size);
            _set_up = true;
            if (matched) return true;
        }
    }

private:
    std::uint32_t _card(std::size_t offset, std::size_t bytes) const {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            const auto byte = static_cast<std::uint8_t>(_pending[offset + i]);
            value |= _little ? static_cast<std::uint32_t>(byte) << (8 * i)
                             : static_cast<std::uint32_t>(byte) << (8 * (bytes - 1 - i));
        }
        return value;
    }

    // The size of the next whole unit (the setup, or a request), where
    // enough of it has come to tell.
    std::optional<std::size_t> _next_size() {
        if (!_set_up) {
            if (_pending.size() < 12) return std::nullopt;
            _little = _pending[0] == 'l';
            const auto padded = [](std::uint32_t n) { return (n + 3) / 4 * 4; };
            return 12 + padded(_card(6, 2)) + padded(_card(8, 2));
        }
        if (_pending.size() < 4) return std::nullopt;
        const std::uint32_t length = _card(2, 2);
        if (length != 0) return std::size_t{length} * 4;
        // A big request: its length follows the header.
        if (_pending.size() < 8) return std::nullopt;
        return std::size_t{_card(4, 4)} * 4;
    }

    bool _matches(const Match& match) const {
        if (static_cast<std::uint8_t>(_pending[0]) != match.opcode || _pending.size() < 12)
            return false;
        // A configuration's value mask is 16 bits long; a property's atom 32.
        const std::size_t value_size = match.opcode == CONFIGURE_WINDOW ? 2 : 4;
        return _card(4, 4) == match.window &&
               (!match.value || _card(8, value_size) == *match.value);
    }

    std::string _pending;
    bool _set_up = false;
    bool _little = true;
};

int listen_on_free_display(int& display) {
    for (display = FIRST_DISPLAY; display <= LAST_DISPLAY; ++display) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) fail("socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(X_TCP_PORT + display));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd, 16) == 0)
            return fd;
        ::close(fd);
    }
    fail("no free display number");
}

int connect_to_server(const std::string& display) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fail("socket");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + display;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        fail("connect " + path);
    return fd;
}

class Gate {
public:
    Gate(std::string display, std::string folder)
        : _display(std::move(display)), _folder(std::move(folder)) {
        const std::string control = _folder + "/control";
        if (::mkfifo(control.c_str(), 0600) != 0 && errno != EEXIST) fail("mkfifo " + control);
        // Open for writing too, so that a writer closing it is no end of it.
        _control = ::open(control.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (_control < 0) fail("open " + control);
        int number = 0;
        _listener = listen_on_free_display(number);
        _write_state();
        write_file(_folder + "/display", std::to_string(number));
    }

    [[noreturn]] void run() {
        for (;;) {
            std::vector<pollfd> fds{{_listener, POLLIN, 0}, {_control, POLLIN, 0}};
            for (const auto& pair : _pairs) {
                fds.push_back({pair->client, POLLIN, 0});
                fds.push_back({pair->server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                fail("poll");
            }
            if (fds[0].revents != 0) _accept();
            if (fds[1].revents != 0) _read_control();
            for (std::size_t i = 0; i < _pairs.size(); ++i) {
                if (!_pass(*_pairs[i], fds[2 + 2 * i].revents, fds[3 + 2 * i].revents)) {
                    _pairs.erase(_pairs.begin() + static_cast<std::ptrdiff_t>(i));
                    fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(2 + 2 * i),
                              fds.begin() + static_cast<std::ptrdiff_t>(4 + 2 * i));
                    --i;
                }
            }
        }
    }

private:
    void _accept() {
        const int client = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        _pairs.push_back(std::make_unique<Pair>(client, connect_to_server(_display)));
    }

    // Moves what came each way; false once either end is gone.
    bool _pass(Pair& pair, short client_events, short server_events) {
        char buffer[65536];
        if (server_events != 0) {
            const ssize_t got = ::read(pair.server, buffer, sizeof buffer);
            if (got <= 0) return false;
            write_all(pair.client, buffer, static_cast<std::size_t>(got));
        }
        if (client_events != 0) {
            const ssize_t got = ::read(pair.client, buffer, sizeof buffer);
            if (got <= 0) return false;
            pair.received(buffer, static_cast<std::size_t>(got));
            _forward(pair);
        }
        return true;
    }

    void _forward(Pair& pair) {
        if (_held || !pair.forward(_match)) return;
        _match.reset();
        _held = true;
        ++_holds;
        _write_state();
    }

    void _write_state() const {
        write_file(_folder + "/state", (_held ? "held " : "going ") + std::to_string(_holds));
    }

    void _read_control() {
        char buffer[4096];
        const ssize_t got = ::read(_control, buffer, sizeof buffer);
        if (got <= 0) return;
        _commands.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = _commands.find('\n')) != std::string::npos;) {
            _command(_commands.substr(0, end));
            _commands.erase(0, end + 1);
        }
    }

    void _command(const std::string& line) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "hold-after") {
            unsigned opcode = 0;
            std::uint32_t window = 0;
            words >> opcode >> window;
            Match match{static_cast<std::uint8_t>(opcode), window, std::nullopt};
            std::uint32_t value = 0;
            if (words >> value) match.value = value;
            _match = match;
        } else if (verb == "go" || verb == "end") {
            if (verb == "end") _match.reset();
            _held = false;
            _write_state();
            for (const auto& pair : _pairs) _forward(*pair);
        }
    }

    const std::string _display;
    const std::string _folder;
    int _control = -1;
    int _listener = -1;
    std::vector<std::unique_ptr<Pair>> _pairs;
    std::optional<Match> _match;
    bool _held = false;
    int _holds = 0;
    std::string _commands;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: x_request_gate DISPLAY FOLDER\n");
        return 2;
    }
    // A client gone while the gate writes to it ends that pair, not the gate.
    ::signal(SIGPIPE, SIG_IGN);
    Gate(argv[1], argv[2]).run();
}
