#pragma once

#include <functional>
#include <poll.h>
#include <string>
#include <vector>

// The loopback TCP socket through which tests steer the simulator: text lines in, one
// reply per line out. Served from the simulator's poll loop; clients may come and go.
class ControlServer {
public:
    // Given one command line, gives the whole reply, each line ended by "\n".
    using Handler = std::function<std::string(const std::string&)>;

    explicit ControlServer(Handler handler) : handler_(std::move(handler)) {}
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    bool Listen(int port, std::string* error);
    int Port() const { return port_; }

    void AddPollFds(std::vector<pollfd>& fds) const;
    void OnPoll(const pollfd& fd);
    bool HasPendingReplies() const;

private:
    struct Client {
        int fd;
        std::string in;
        std::string out;
        bool closing;
    };
    void Accept();
    void Read(Client& client);
    void Write(Client& client);
    void Drop(int fd);

    static constexpr size_t kMaxLine = 4096;

    Handler handler_;
    int listen_ = -1;
    int port_ = 0;
    std::vector<Client> clients_;
};
