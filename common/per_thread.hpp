#pragma once
// Working memory kept on each thread from call to call, for steps that run on
// OpenCV's or OpenMP's worker threads. Header-only, so the SURF library uses it
// without linking anything of common/.
//
// It is OpenCV's per-thread store, not a thread_local object: MinGW-w64 frees a
// thread's emulated TLS before it runs such an object's destructor (GCC bug
// 80816), which crashes a thread that used it as it ends on Windows.

#include <opencv2/core/utils/tls.hpp>

namespace per_thread {

/// One T per thread, value-initialised on the thread's first get() and destroyed
/// when the thread ends or the store is; a store is meant to be a function's
/// static const.
template <typename T>
class Store {
public:
    /// This thread's T.
    T& get() const { return *data_.get(); }

private:
    cv::TLSData<T> data_;
};

}  // namespace per_thread
