/*
 * Binds the FFmpeg functions at run time: OpenLibraries opens the shared libraries in turn and
 * fills a table of function pointers, through which the movie code then calls. One static object
 * does this on first use, and both LoadFFmpeg and FFmpeg answer from it. CheckFFmpegLibraries runs
 * the same steps on a table of its own and leaves the shared one alone.
 */
#include "platform/movie/FFmpegLibrary.h"

#include "platform/DebugPrint.h"
#include "platform/movie/FFmpegFunctions.h"

#include <dlfcn.h>

namespace platform
{

namespace
{

bool OpenLibraries(const std::vector<std::string>& libraries, FFmpegFunctions& functions,
                   std::string& error)
{
    functions = {};
    std::vector<void*> handles;
    for (const std::string& library : libraries)
    {
        // RTLD_NOW makes an unresolved symbol fail here, where the reason can be reported, and
        // RTLD_LOCAL keeps the library's symbols out of the lookups of objects loaded later.
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
        {
            const char* reason = dlerror();
            error = library + " cannot be opened: " + (reason ? reason : "no reason given");
            return false;
        }
        handles.push_back(handle);
    }
    // Each name lives in one of the libraries.
    auto find = [&handles](const char* name) -> void*
    {
        for (void* handle : handles)
            if (void* symbol = dlsym(handle, name))
                return symbol;
        return nullptr;
    };
// Expanded once per name in the function list; the first name not found empties the table again,
// so a failed load never leaves it half filled.
#define TESSARO_FFMPEG_LOOK_UP(name)                                                               \
    functions.name = reinterpret_cast<decltype(functions.name)>(find(#name));                      \
    if (!functions.name)                                                                           \
    {                                                                                              \
        error = "no library holds " #name;                                                         \
        functions = {};                                                                            \
        return false;                                                                              \
    }
    TESSARO_FFMPEG_FUNCTIONS(TESSARO_FFMPEG_LOOK_UP)
#undef TESSARO_FFMPEG_LOOK_UP
    return true;
}

struct LoadedFFmpeg
{
    LoadedFFmpeg()
    {
        std::string error;
        m_bLoaded = OpenLibraries(FFmpegLibraryNames(), m_Functions, error);
        if (!m_bLoaded)
            DebugPrintf("FFmpegLibrary: %s; movies can be neither read nor written\n",
                        error.c_str());
    }
    FFmpegFunctions m_Functions;
    bool m_bLoaded = false;
};

// Made on first use, by whichever thread asks first.
const LoadedFFmpeg& Loaded()
{
    static const LoadedFFmpeg loaded;
    return loaded;
}

} // namespace

std::vector<std::string> FFmpegLibraryNames()
{
    // Each library comes after those it depends on. A major version of 60 would give
    // libavcodec.so.60.
    return {
        "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
        "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
        "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
        "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
        "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
    };
}

bool CheckFFmpegLibraries(const std::vector<std::string>& libraries, std::string& error)
{
    FFmpegFunctions functions;
    return OpenLibraries(libraries, functions, error);
}

bool LoadFFmpeg()
{
    return Loaded().m_bLoaded;
}

const FFmpegFunctions& FFmpeg()
{
    // After a failed load the pointers are null, so LoadFFmpeg must have returned true before
    // anything is called through this table.
    return Loaded().m_Functions;
}

} // namespace platform
