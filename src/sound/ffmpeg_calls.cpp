#include "sound/ffmpeg_calls.h"

#include "platform/shared_library.h"

namespace vantox {

namespace {

struct LoadedCalls {
    FfmpegCalls calls;
    std::string error;  // empty when every function was found
};

// The file names of the versions the engine was built against: another major version has
// other structures, so it must not be taken instead.
std::string file_name(const char* library, int major) {
    return std::string("lib") + library + ".so." + std::to_string(major);
}

LoadedCalls load() {
    LoadedCalls out;
    // Dependencies first, so that each library finds the ones it needs already loaded.
    void* avutil = open_shared_library(file_name("avutil", LIBAVUTIL_VERSION_MAJOR), out.error);
    void* swresample = avutil ? open_shared_library(file_name("swresample", LIBSWRESAMPLE_VERSION_MAJOR), out.error) : nullptr;
    void* swscale = swresample ? open_shared_library(file_name("swscale", LIBSWSCALE_VERSION_MAJOR), out.error) : nullptr;
    void* avcodec = swscale ? open_shared_library(file_name("avcodec", LIBAVCODEC_VERSION_MAJOR), out.error) : nullptr;
    void* avformat = avcodec ? open_shared_library(file_name("avformat", LIBAVFORMAT_VERSION_MAJOR), out.error) : nullptr;
    if (!avformat) return out;
#define VANTOX_FFMPEG_FIND(library, name)                                                               \
    out.calls.name = reinterpret_cast<decltype(&::name)>(shared_library_symbol(library, #name));       \
    if (!out.calls.name && out.error.empty()) out.error = "the movie libraries lack " #name;
    VANTOX_FFMPEG_CALLS(VANTOX_FFMPEG_FIND)
#undef VANTOX_FFMPEG_FIND
    return out;
}

}  // namespace

const FfmpegCalls* ffmpeg_calls(std::string& error) {
    static const LoadedCalls loaded = load();
    if (!loaded.error.empty()) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.calls;
}

FfmpegPreload::FfmpegPreload()
    : thread_([] {
          std::string ignored;  // a movie that needs the libraries reports it
          ffmpeg_calls(ignored);
      }) {}

FfmpegPreload::~FfmpegPreload() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace vantox
