#pragma once
// A network namespace of the test's own, for faults loopback alone cannot make:
// a peer whose packets are lost (switched off, out of range) rather than refused.
// Only its loopback interface exists; 127.0.0.0/8 reaches it as usual.

#include <string>

namespace rt_test {

class PrivateNetwork {
public:
    /// Moves the calling thread, and every thread and process it starts from now
    /// on, into a fresh namespace with loopback up and an empty nftables table.
    /// Needs root, iproute2 and nftables; check ok() and why().
    PrivateNetwork();
    /// Takes the calling thread back to the namespace it came from; the private
    /// one goes when the last thread and process in it have.
    ~PrivateNetwork();
    PrivateNetwork(const PrivateNetwork&) = delete;
    PrivateNetwork& operator=(const PrivateNetwork&) = delete;

    bool ok() const { return ok_; }
    /// Why the namespace could not be made, for the test's skip message.
    const std::string& why() const { return why_; }

    /// Loses every packet that host:port sends on its way, as from a peer that
    /// has gone silent. (Lost on arrival, not refused at the sender: the sender's
    /// TCP sees it leave.)
    bool dropFrom(const std::string& host, int port);
    /// Loses every packet sent to host:port on its way, as to a peer that is not there.
    bool dropTo(const std::string& host, int port);
    /// Lets every packet through again.
    bool allowAll();

private:
    bool nft(const std::string& command);

    int home_ = -1;  // the namespace the thread came from
    bool ok_ = false;
    std::string why_;
};

}  // namespace rt_test
