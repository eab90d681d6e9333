#pragma once
// The movie libraries' functions, reached through a table filled when a movie first needs
// them: with everything they depend on the libraries are well over a hundred shared objects,
// which would otherwise all be loaded, relocated and initialised before the program's first
// line runs. A start can have them loaded on a thread of its own meanwhile (FfmpegPreload).

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>
#include <thread>

// Every function the movie decoder calls, with the library that holds it.
#define VANTOX_FFMPEG_CALLS(X)                                                                          \
    X(avutil, av_log_set_level)                                                                        \
    X(avutil, av_malloc)                                                                               \
    X(avutil, av_free)                                                                                 \
    X(avutil, av_freep)                                                                                \
    X(avutil, av_rescale)                                                                              \
    X(avutil, av_rescale_q)                                                                            \
    X(avutil, av_frame_alloc)                                                                          \
    X(avutil, av_frame_free)                                                                           \
    X(avutil, av_frame_unref)                                                                          \
    X(avutil, av_channel_layout_copy)                                                                  \
    X(avutil, av_channel_layout_default)                                                               \
    X(avutil, av_channel_layout_uninit)                                                                \
    X(avcodec, av_packet_alloc)                                                                        \
    X(avcodec, av_packet_free)                                                                         \
    X(avcodec, av_packet_unref)                                                                        \
    X(avcodec, avcodec_find_decoder)                                                                   \
    X(avcodec, avcodec_get_name)                                                                       \
    X(avcodec, avcodec_alloc_context3)                                                                 \
    X(avcodec, avcodec_free_context)                                                                   \
    X(avcodec, avcodec_parameters_to_context)                                                          \
    X(avcodec, avcodec_open2)                                                                          \
    X(avcodec, avcodec_send_packet)                                                                    \
    X(avcodec, avcodec_receive_frame)                                                                  \
    X(avformat, avio_alloc_context)                                                                    \
    X(avformat, avio_context_free)                                                                     \
    X(avformat, avformat_alloc_context)                                                                \
    X(avformat, avformat_open_input)                                                                   \
    X(avformat, avformat_find_stream_info)                                                             \
    X(avformat, avformat_close_input)                                                                  \
    X(avformat, av_find_best_stream)                                                                   \
    X(avformat, av_guess_frame_rate)                                                                   \
    X(avformat, av_read_frame)                                                                         \
    X(swscale, sws_getCachedContext)                                                                   \
    X(swscale, sws_scale)                                                                              \
    X(swscale, sws_freeContext)                                                                        \
    X(swresample, swr_alloc_set_opts2)                                                                 \
    X(swresample, swr_init)                                                                            \
    X(swresample, swr_free)                                                                            \
    X(swresample, swr_get_out_samples)                                                                 \
    X(swresample, swr_convert)

namespace vantox {

struct FfmpegCalls {
#define VANTOX_FFMPEG_MEMBER(library, name) decltype(&::name) name = nullptr;
    VANTOX_FFMPEG_CALLS(VANTOX_FFMPEG_MEMBER)
#undef VANTOX_FFMPEG_MEMBER
};

// The table, loaded by the first call from any thread (callers meanwhile wait for it); null
// when the libraries or one of the functions cannot be had, with the reason in error.
const FfmpegCalls* ffmpeg_calls(std::string& error);

// Loads the table on a thread of its own from construction on; the destructor waits for it.
class FfmpegPreload {
public:
    FfmpegPreload();
    ~FfmpegPreload();
    FfmpegPreload(const FfmpegPreload&) = delete;
    FfmpegPreload& operator=(const FfmpegPreload&) = delete;

private:
    std::thread thread_;
};

}  // namespace vantox
