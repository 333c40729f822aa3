// GStreamer pipelines watched from a thread of their own. OpenCV makes the
// pipeline inside VideoCapture::open and shows it to nobody; GStreamer tells us
// of every element a bin takes in ("element-added"), so the appsink added on
// the opening thread is the one to watch. A buffer probe on its sink pad stamps
// each picture; a pipeline silent for too long gets end-of-stream on that pad,
// which returns the appsink's waiting pull, and with it OpenCV's open or read.
#include "gstreamer_pipeline.hpp"

#include "stop_request.hpp"

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace gstreamer {
namespace {

using Clock = std::chrono::steady_clock;
// How often the watcher looks at the pipelines: a silence is ended this much late at most.
constexpr std::chrono::milliseconds kWatchPeriod{100};
const char* const kSinkFactory = "appsink";

// One opened pipeline: its appsink and when it last got a picture.
struct Watched {
    Watched(std::chrono::milliseconds first, std::chrono::milliseconds read) : firstLimit(first), readLimit(read) {}
    const std::chrono::milliseconds firstLimit;
    const std::chrono::milliseconds readLimit;
    const Clock::time_point opened = Clock::now();
    std::atomic<Clock::rep> lastPicture{0};  // Clock ticks; 0 until the first picture
    std::atomic<bool> openReturned{false};
    std::atomic<bool> openFailed{false};
    GstElement* sink = nullptr;  // our reference, once the pipeline is made (under the watcher's lock)
    std::atomic<bool> ended{false};  // end-of-stream sent
};

// The pipeline this thread is opening, while it opens it.
thread_local const std::shared_ptr<Watched>* opening = nullptr;

GstPadProbeReturn onPicture(GstPad*, GstPadProbeInfo*, gpointer data) {
    const auto& watched = *static_cast<std::shared_ptr<Watched>*>(data);
    watched->lastPicture = std::max<Clock::rep>(1, Clock::now().time_since_epoch().count());
    return GST_PAD_PROBE_OK;
}

bool isAppsink(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    return factory != nullptr && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), kSinkFactory) == 0;
}

class Watcher {
public:
    static Watcher& instance() {
        static Watcher watcher;
        return watcher;
    }
    ~Watcher() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void add(const std::shared_ptr<Watched>& watched) {
        const std::lock_guard<std::mutex> lock(mutex_);
        watched_.push_back(watched);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        wake_.notify_all();
    }

    /// Keeps a reference to the appsink the watched pipeline was given and stamps its pictures.
    void watchSink(const std::shared_ptr<Watched>& watched, GstElement* sink) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (watched->sink != nullptr) return;  // the first appsink is the one OpenCV reads
            watched->sink = GST_ELEMENT(gst_object_ref(sink));
        }
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        if (pad == nullptr) return;
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onPicture, new std::shared_ptr<Watched>(watched),
                          [](gpointer data) { delete static_cast<std::shared_ptr<Watched>*>(data); });
        gst_object_unref(pad);
    }

private:
    Watcher() = default;

    void run() {
        stop_request::blockForThisThread(true);  // Ctrl+C is for the main thread's loop
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            // With no pipeline to watch the thread sleeps until one is opened.
            wake_.wait(lock, [this] { return stopping_ || !watched_.empty(); });
            if (wake_.wait_for(lock, kWatchPeriod, [this] { return stopping_; })) return;
            std::vector<GstElement*> toEnd;
            std::vector<GstElement*> released;
            const auto now = Clock::now();
            auto gone = std::remove_if(watched_.begin(), watched_.end(), [&](const std::shared_ptr<Watched>& w) {
                // Not opened, opened with no appsink seen, or ours is the last
                // reference to its appsink: OpenCV has let the pipeline go.
                if (w->openFailed || (w->openReturned && w->sink == nullptr) ||
                    (w->sink != nullptr && GST_OBJECT_REFCOUNT_VALUE(w->sink) == 1)) {
                    if (w->sink != nullptr) released.push_back(w->sink);
                    return true;
                }
                const Clock::rep last = w->lastPicture;
                const auto since = last == 0 ? w->opened : Clock::time_point(Clock::duration(last));
                const auto limit = last == 0 ? w->firstLimit : w->readLimit;
                if (!w->ended && w->sink != nullptr && now - since > limit) {
                    w->ended = true;
                    toEnd.push_back(GST_ELEMENT(gst_object_ref(w->sink)));
                }
                return false;
            });
            watched_.erase(gone, watched_.end());
            lock.unlock();
            for (GstElement* sink : toEnd) {
                endStream(sink);
                gst_object_unref(sink);
            }
            for (GstElement* sink : released) gst_object_unref(sink);
            lock.lock();
        }
    }

    // End-of-stream straight into the appsink: an element stuck upstream cannot hold it back.
    static void endStream(GstElement* sink) {
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        if (pad == nullptr) return;
        gst_pad_send_event(pad, gst_event_new_eos());
        gst_object_unref(pad);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::shared_ptr<Watched>> watched_;
    bool stopping_ = false;
    std::thread thread_;
};

gboolean onElementAdded(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    const std::shared_ptr<Watched>* watched = opening;
    if (watched == nullptr || count < 2) return TRUE;  // another thread's bin, or no pipeline of ours
    auto* element = static_cast<GstElement*>(g_value_get_object(&values[1]));
    if (element != nullptr && isAppsink(element)) Watcher::instance().watchSink(*watched, element);
    return TRUE;  // stay hooked
}

void initialise() {
    static std::once_flag once;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        // OpenCV asks a pipeline that ended before its first picture for the caps
        // it never had; GStreamer's assertions about that would reach the console.
        g_log_set_handler("GStreamer", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                          [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
        // The signal exists once the bin's class does; the class is kept for good.
        g_type_class_ref(GST_TYPE_BIN);
        g_signal_add_emission_hook(g_signal_lookup("element-added", GST_TYPE_BIN), 0, onElementAdded, nullptr,
                                   nullptr);
    });
}

}  // namespace

bool hasElement(const char* name) {
    initialise();
    GstElementFactory* factory = gst_element_factory_find(name);
    if (factory == nullptr) return false;
    gst_object_unref(factory);
    return true;
}

bool openPipeline(cv::VideoCapture& capture, const std::string& pipeline, int firstPictureMs, int readTimeoutMs) {
    initialise();
    const auto watched =
        std::make_shared<Watched>(std::chrono::milliseconds(firstPictureMs), std::chrono::milliseconds(readTimeoutMs));
    Watcher::instance().add(watched);
    opening = &watched;
    bool opened = capture.open(pipeline, cv::CAP_GSTREAMER);
    opening = nullptr;
    // Ended for want of a first picture: OpenCV may call that open, but no picture follows.
    if (opened && watched->ended) {
        capture.release();
        opened = false;
    }
    if (!opened) watched->openFailed = true;
    watched->openReturned = true;
    return opened;
}

}  // namespace gstreamer
