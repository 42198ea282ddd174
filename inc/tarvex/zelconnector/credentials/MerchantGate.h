#ifndef TARVEX_ZELCONNECTOR_MERCHANTGATE_H
#define TARVEX_ZELCONNECTOR_MERCHANTGATE_H

#include <chrono>
#include <string>

namespace tarvex {
namespace zelconnector {

// Lets the threads of this process through one at a time per key (a token
// file and a merchant): the in-process half of a merchant's exchange lock,
// waited for without polling until a deadline. A child made by fork() starts
// with every gate open: the threads that were inside do not exist in it.
class MerchantGate {
public:
    using Clock = std::chrono::steady_clock;

    // Waits until the gate of `key` is free or `deadline` passes.
    MerchantGate(std::string key, Clock::time_point deadline);
    ~MerchantGate();
    MerchantGate(const MerchantGate&) = delete;
    MerchantGate& operator=(const MerchantGate&) = delete;

    // False when the deadline passed first.
    bool entered() const { return entered_; }

private:
    std::string key_;
    bool entered_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
