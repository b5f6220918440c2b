/*
 * Builds a table of function pointers from one list of FFmpeg names, so that movie code reaches
 * the libraries through pointers and not through linked symbols. The list is a macro that applies
 * its argument X to each name, and the struct expands it into one member per function. Callers
 * first need LoadFFmpeg to return true, then call through the table, as in
 * FFmpeg().av_packet_alloc(). The FFmpeg headers supply the types, constants and prototypes; they
 * are C headers, so they sit inside extern "C" to give the declarations C linkage. A function left
 * out of the list has no member, so a call to it through the table does not compile.
 */
#pragma once

// The FFmpeg functions the movie code calls, looked up in the libraries
// FFmpegLibrary.h opens. Only the movie code includes this header.

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavcodec/version.h>
#include <libavformat/avformat.h>
#include <libavformat/version.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/version.h>
#include <libswresample/swresample.h>
#include <libswresample/version.h>
#include <libswscale/swscale.h>
#include <libswscale/version.h>
}

#include "platform/movie/FFmpegLibrary.h"

namespace platform
{

// Every FFmpeg function the movie code calls.
#define TESSARO_FFMPEG_FUNCTIONS(X)                                                                \
    X(av_buffer_allocz)                                                                            \
    X(av_buffer_is_writable)                                                                       \
    X(av_buffer_ref)                                                                               \
    X(av_buffer_unref)                                                                             \
    X(av_channel_layout_default)                                                                   \
    X(av_channel_layout_uninit)                                                                    \
    X(av_dict_free)                                                                                \
    X(av_dict_set)                                                                                 \
    X(av_find_best_stream)                                                                         \
    X(av_frame_alloc)                                                                              \
    X(av_frame_free)                                                                               \
    X(av_frame_get_buffer)                                                                         \
    X(av_frame_make_writable)                                                                      \
    X(av_frame_move_ref)                                                                           \
    X(av_frame_unref)                                                                              \
    X(av_free)                                                                                     \
    X(av_freep)                                                                                    \
    X(av_interleaved_write_frame)                                                                  \
    X(av_log_format_line2)                                                                         \
    X(av_log_set_callback)                                                                         \
    X(av_malloc)                                                                                   \
    X(av_new_packet)                                                                               \
    X(av_opt_set)                                                                                  \
    X(av_packet_alloc)                                                                             \
    X(av_packet_free)                                                                              \
    X(av_packet_rescale_ts)                                                                        \
    X(av_packet_unref)                                                                             \
    X(av_pix_fmt_desc_get)                                                                         \
    X(av_read_frame)                                                                               \
    X(av_reduce)                                                                                   \
    X(av_rescale_q)                                                                                \
    X(av_seek_frame)                                                                               \
    X(av_write_frame)                                                                              \
    X(av_write_trailer)                                                                            \
    X(avcodec_alloc_context3)                                                                      \
    X(avcodec_find_decoder)                                                                        \
    X(avcodec_find_encoder)                                                                        \
    X(avcodec_flush_buffers)                                                                       \
    X(avcodec_free_context)                                                                        \
    X(avcodec_open2)                                                                               \
    X(avcodec_parameters_from_context)                                                             \
    X(avcodec_parameters_to_context)                                                               \
    X(avcodec_receive_frame)                                                                       \
    X(avcodec_receive_packet)                                                                      \
    X(avcodec_send_frame)                                                                          \
    X(avcodec_send_packet)                                                                         \
    X(avformat_alloc_context)                                                                      \
    X(avformat_alloc_output_context2)                                                              \
    X(avformat_close_input)                                                                        \
    X(avformat_find_stream_info)                                                                   \
    X(avformat_free_context)                                                                       \
    X(avformat_new_stream)                                                                         \
    X(avformat_open_input)                                                                         \
    X(avformat_seek_file)                                                                          \
    X(avformat_write_header)                                                                       \
    X(avio_alloc_context)                                                                          \
    X(avio_closep)                                                                                 \
    X(avio_context_free)                                                                           \
    X(avio_flush)                                                                                  \
    X(avio_open)                                                                                   \
    X(swr_alloc_set_opts2)                                                                         \
    X(swr_convert)                                                                                 \
    X(swr_free)                                                                                    \
    X(swr_get_out_samples)                                                                         \
    X(swr_init)                                                                                    \
    X(sws_freeContext)                                                                             \
    X(sws_getCachedContext)                                                                        \
    X(sws_getContext)                                                                              \
    X(sws_scale)

// The functions, each under its FFmpeg name.
struct FFmpegFunctions
{
// Turns one name into one member: av_free becomes decltype(&::av_free) av_free = nullptr, a
// pointer to a function that takes a void* and returns nothing. The type comes from the prototype
// in the included header, so arguments are checked as in a direct call, and a listed name that the
// headers do not declare stops the build. decltype does not evaluate its operand, so naming the
// function here needs no symbol at link time. The leading :: picks the global function, since the
// member being declared has the same name. The macro is undefined after use to keep it out of the
// including files.
#define TESSARO_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    // The members come out in the order of the list, and each starts null, so a table that has not
    // been filled holds no callable function. Adding a function takes one new X(...) line in the
    // list, with its header included above; the member and its type follow from that. The types
    // describe the headers this was built with, not the library opened at run time, so a pointer
    // is only right when the two agree on that function's signature and on the structs it uses,
    // such as the AVFormatContext fields that callers read directly.
    TESSARO_FFMPEG_FUNCTIONS(TESSARO_FFMPEG_POINTER)
#undef TESSARO_FFMPEG_POINTER
};

// The functions; only after LoadFFmpeg returned true.
const FFmpegFunctions& FFmpeg();

} // namespace platform
