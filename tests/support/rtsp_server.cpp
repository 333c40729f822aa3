#include "rtsp_server.hpp"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <stdexcept>

namespace rt_test {
namespace {

// BGR pictures become 4:2:0 JPEG, the form RTP/JPEG carries.
const char* const kPipeline =
    "( appsrc name=source is-live=true format=time do-timestamp=true ! videoconvert ! video/x-raw,format=I420 "
    "! jpegenc quality=85 ! rtpjpegpay name=pay0 pt=26 )";
const char* const kViewerRole = "viewer";
// Lets the clients' TEARDOWN or close reach the pipelines before the loop ends.
constexpr auto kShutdownGrace = std::chrono::milliseconds(200);
constexpr auto kStartWait = std::chrono::milliseconds(1);

void initGstreamerOnce() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

GstRTSPFilterResult removeClient(GstRTSPServer*, GstRTSPClient*, gpointer) { return GST_RTSP_FILTER_REMOVE; }

}  // namespace

struct RtspServer::Impl {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GstRTSPServer* server = nullptr;
    guint sourceId = 0;
    std::thread thread;

    std::mutex mutex;
    GstAppSrc* appsrc = nullptr;  // the running media's source, referenced
    cv::Size capsSize;
    bool playing = false;
    std::string lastTransport;

    static void onMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        GstElement* pipeline = gst_rtsp_media_get_element(media);
        GstElement* source = gst_bin_get_by_name_recurse_up(GST_BIN(pipeline), "source");
        gst_object_unref(pipeline);
        // Only the newest picture waits while nobody plays.
        g_object_set(source, "max-buffers", static_cast<guint64>(1), "leaky-type", GST_APP_LEAKY_TYPE_DOWNSTREAM,
                     nullptr);
        std::lock_guard<std::mutex> lock(impl->mutex);
        if (impl->appsrc != nullptr) gst_object_unref(impl->appsrc);
        impl->appsrc = GST_APP_SRC(source);
        impl->capsSize = cv::Size();
    }

    static void onSetup(GstRTSPClient*, GstRTSPContext* ctx, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        gchar* transport = nullptr;
        if (gst_rtsp_message_get_header(ctx->request, GST_RTSP_HDR_TRANSPORT, &transport, 0) == GST_RTSP_OK) {
            std::lock_guard<std::mutex> lock(impl->mutex);
            impl->lastTransport = transport;
        }
    }

    static void onPlay(GstRTSPClient*, GstRTSPContext*, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        std::lock_guard<std::mutex> lock(impl->mutex);
        impl->playing = true;
    }

    static void onClient(GstRTSPServer*, GstRTSPClient* client, gpointer self) {
        g_signal_connect(client, "setup-request", G_CALLBACK(onSetup), self);
        g_signal_connect(client, "play-request", G_CALLBACK(onPlay), self);
    }
};

RtspServer::RtspServer(FrameSource source, Options options, std::string host)
    : source_(std::move(source)), options_(std::move(options)), host_(std::move(host)) {
    initGstreamerOnce();
    start();
    pusher_ = std::thread([this] { pushFrames(); });
}

RtspServer::~RtspServer() {
    stop();
    stopping_ = true;
    if (pusher_.joinable()) pusher_.join();
}

std::string RtspServer::url() const {
    const std::string login = options_.user.empty() ? "" : options_.user + ":" + options_.password + "@";
    return "rtsp://" + login + host_ + ":" + std::to_string(port_) + options_.path;
}

std::string RtspServer::lastTransport() const {
    std::lock_guard<std::mutex> implLock(implMutex_);
    if (!impl_) return "";
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->lastTransport;
}

void RtspServer::start() {
    std::lock_guard<std::mutex> implLock(implMutex_);
    impl_ = std::make_unique<Impl>();
    Impl& impl = *impl_;
    impl.context = g_main_context_new();
    impl.loop = g_main_loop_new(impl.context, FALSE);
    impl.server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(impl.server, host_.c_str());
    gst_rtsp_server_set_service(impl.server, std::to_string(port_).c_str());

    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, kPipeline);
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    g_signal_connect(factory, "media-configure", G_CALLBACK(Impl::onMediaConfigure), &impl);

    if (!options_.user.empty()) {
        GstRTSPAuth* auth = gst_rtsp_auth_new();
        GstRTSPToken* token =
            gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, kViewerRole, nullptr);
        gchar* basic = gst_rtsp_auth_make_basic(options_.user.c_str(), options_.password.c_str());
        gst_rtsp_auth_add_basic(auth, basic, token);
        g_free(basic);
        gst_rtsp_token_unref(token);
        gst_rtsp_server_set_auth(impl.server, auth);
        g_object_unref(auth);
        gst_rtsp_media_factory_add_role(factory, kViewerRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                        GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
    }
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(impl.server);
    gst_rtsp_mount_points_add_factory(mounts, options_.path.c_str(), factory);
    g_object_unref(mounts);
    g_signal_connect(impl.server, "client-connected", G_CALLBACK(Impl::onClient), &impl);

    impl.sourceId = gst_rtsp_server_attach(impl.server, impl.context);
    if (impl.sourceId == 0) throw std::runtime_error("the RTSP server cannot listen on " + host_);
    port_ = gst_rtsp_server_get_bound_port(impl.server);
    impl.thread = std::thread([loop = impl.loop, context = impl.context] {
        g_main_context_push_thread_default(context);
        g_main_loop_run(loop);
        g_main_context_pop_thread_default(context);
    });
    while (!g_main_loop_is_running(impl.loop)) std::this_thread::sleep_for(kStartWait);
}

void RtspServer::stop() {
    std::lock_guard<std::mutex> implLock(implMutex_);
    if (!impl_) return;
    Impl& impl = *impl_;
    {
        std::lock_guard<std::mutex> lock(impl.mutex);
        impl.playing = false;
        if (impl.appsrc != nullptr) gst_object_unref(impl.appsrc);
        impl.appsrc = nullptr;
    }
    // In the server's own thread: stop listening, then drop every client.
    struct Job {
        Impl* impl;
        std::mutex done;
        std::condition_variable changed;
        bool finished = false;
    } job;
    job.impl = &impl;
    g_main_context_invoke(
        impl.context,
        +[](gpointer data) -> gboolean {
            auto* job = static_cast<Job*>(data);
            GSource* listener = g_main_context_find_source_by_id(job->impl->context, job->impl->sourceId);
            if (listener != nullptr) g_source_destroy(listener);
            GList* removed = gst_rtsp_server_client_filter(job->impl->server, removeClient, nullptr);
            g_list_free_full(removed, g_object_unref);
            std::lock_guard<std::mutex> lock(job->done);
            job->finished = true;
            job->changed.notify_all();
            return G_SOURCE_REMOVE;
        },
        &job);
    {
        std::unique_lock<std::mutex> lock(job.done);
        job.changed.wait(lock, [&] { return job.finished; });
    }
    std::this_thread::sleep_for(kShutdownGrace);
    g_main_loop_quit(impl.loop);
    impl.thread.join();
    g_object_unref(impl.server);
    g_main_loop_unref(impl.loop);
    g_main_context_unref(impl.context);
    impl_.reset();
}

void RtspServer::restart() {
    stop();
    start();
}

namespace {

// A BGR picture as a GStreamer buffer, rows padded to GStreamer's 4-byte stride.
GstBuffer* bufferOf(const cv::Mat& picture) {
    const size_t row = static_cast<size_t>(picture.cols) * 3;
    const size_t stride = (row + 3) & ~size_t{3};
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, stride * static_cast<size_t>(picture.rows), nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    for (int y = 0; y < picture.rows; ++y) std::memcpy(map.data + stride * static_cast<size_t>(y), picture.ptr(y), row);
    gst_buffer_unmap(buffer, &map);
    return buffer;
}

}  // namespace

void RtspServer::pushFrames() {
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / options_.fps));
    const int fps = static_cast<int>(options_.fps + 0.5);
    auto next = std::chrono::steady_clock::now();
    while (!stopping_) {
        std::this_thread::sleep_until(next);
        next += period;
        const cv::Mat picture = source_(frameIndex_++);
        if (picture.empty() || picture.type() != CV_8UC3) continue;
        std::lock_guard<std::mutex> implLock(implMutex_);
        if (!impl_) continue;
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (impl_->appsrc == nullptr) continue;
        if (impl_->capsSize != picture.size()) {
            GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", "width", G_TYPE_INT,
                                                picture.cols, "height", G_TYPE_INT, picture.rows, "framerate",
                                                GST_TYPE_FRACTION, fps, 1, nullptr);
            gst_app_src_set_caps(impl_->appsrc, caps);
            gst_caps_unref(caps);
            impl_->capsSize = picture.size();
        }
        if (gst_app_src_push_buffer(impl_->appsrc, bufferOf(picture)) == GST_FLOW_OK && impl_->playing) ++framesServed_;
    }
}

}  // namespace rt_test
