/*
 * Moves the calling thread into a new network namespace and loses chosen packets there with
 * nftables rules. The constructor goes through its needs in order and leaves the first failure in
 * why_; ok_ is set only when the last step has worked. The ip and nft tools are run as child
 * processes, which inherit the namespace, so the rules do not touch the machine's own network.
 */
#include "private_network.hpp"

#include "process.hpp"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rt_test {
namespace {

using namespace std::chrono_literals;

constexpr auto kToolTimeout = 10s;
const char* const kTable = "ip rt_test";

// Where Debian puts the administration tools, whatever the test's PATH holds.
std::string tool(const std::string& name) {
    for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
        const std::string path = folder + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    // Empty tells the constructor that the tool is not installed.
    return {};
}

// Runs a tool to its end; empty when it succeeded, else what it said.
std::string run(const std::string& path, std::vector<std::string> args) {
    ProcessOptions options;
    options.args = std::move(args);
    options.closeStdin = true;
    Process process(path, options);
    const auto status = process.wait(kToolTimeout);
    // No status means the tool outlasted its timeout, which counts as a failure too; the Process
    // destructor then kills it.
    if (status && *status == 0) return {};
    const std::string said = process.err() + process.out();
    return path + " failed" + (said.empty() ? std::string() : ": " + said);
}

}  // namespace

PrivateNetwork::PrivateNetwork() {
    if (::geteuid() != 0) {
        why_ = "a network namespace of its own needs root";
        return;
    }
    const std::string ip = tool("ip"), nftables = tool("nft");
    if (ip.empty() || nftables.empty()) {
        why_ = "needs iproute2 (ip) and nftables (nft); scripts/install-deps.sh installs them";
        return;
    }
    // Opened before unshare, while it still names the old namespace: this descriptor is the way
    // back. Close-on-exec keeps it from the programs the test starts.
    home_ = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (home_ < 0 || ::unshare(CLONE_NEWNET) != 0) {
        why_ = std::string("no network namespace: ") + std::strerror(errno);
        return;
    }
    // Loopback starts down in a new namespace, and 127.x.y.z would be unreachable without this.
    why_ = run(ip, {"link", "set", "lo", "up"});
    if (why_.empty() && nft("add table " + std::string(kTable)) &&
        nft("add chain " + std::string(kTable) + " input { type filter hook input priority 0 ; }"))
        ok_ = true;
}

PrivateNetwork::~PrivateNetwork() {
    // Still -1 when the constructor gave up before opening it. Since setns moves only the calling
    // thread, destroy the object on the thread that made it.
    if (home_ < 0) return;
    ::setns(home_, CLONE_NEWNET);
    ::close(home_);
}

bool PrivateNetwork::nft(const std::string& command) {
    const std::string failure = run(tool("nft"), {command});
    // A later success leaves an earlier reason in place, so go by the returned value.
    if (!failure.empty()) why_ = failure;
    return failure.empty();
}

bool PrivateNetwork::dropFrom(const std::string& host, int port) {
    // Matches the source address and port, so it catches what the peer sends, while packets
    // towards it still pass.
    return nft("add rule " + std::string(kTable) + " input ip saddr " + host + " tcp sport " +
               std::to_string(port) + " drop");
}

bool PrivateNetwork::dropTo(const std::string& host, int port) {
    // Matches the destination instead, so a connection attempt gets no answer and runs into its
    // timeout.
    return nft("add rule " + std::string(kTable) + " input ip daddr " + host + " tcp dport " +
               std::to_string(port) + " drop");
}

// Flushing removes the rules but keeps the chain, so new drops can be added afterwards.
bool PrivateNetwork::allowAll() { return nft("flush chain " + std::string(kTable) + " input"); }

}  // namespace rt_test
