// OpenJPEG, opened on first use: reading and writing JPEG 2000 files and code streams.
#pragma once

#include <openjpeg.h>

#include <string>

#include "loaders/DynamicLibrary.h"

#define FW_LIBOPENJPEG_FUNCTIONS(X)                                                                    \
    X(opj_create_compress) X(opj_create_decompress) X(opj_destroy_codec) X(opj_decode) X(opj_encode)    \
    X(opj_end_compress) X(opj_end_decompress) X(opj_image_create) X(opj_image_destroy)                  \
    X(opj_read_header) X(opj_set_default_decoder_parameters) X(opj_set_default_encoder_parameters)     \
    X(opj_set_error_handler) X(opj_set_info_handler) X(opj_set_warning_handler) X(opj_setup_decoder)   \
    X(opj_setup_encoder) X(opj_start_compress) X(opj_stream_create) X(opj_stream_destroy)              \
    X(opj_stream_set_read_function) X(opj_stream_set_seek_function) X(opj_stream_set_skip_function)    \
    X(opj_stream_set_user_data) X(opj_stream_set_user_data_length) X(opj_stream_set_write_function)    \
    X(opj_set_decode_area) X(opj_get_decoded_tile) X(opj_get_cstr_info) X(opj_destroy_cstr_info)

struct TLibOpenJPEG {
    FW_LIBOPENJPEG_FUNCTIONS(FW_LIBRARY_MEMBER)
};

// The functions, loaded on the first call from any thread; nullptr when the library is missing,
// with the reason in Error when given.
const TLibOpenJPEG* LoadLibOpenJPEG(std::string* error = nullptr);
// The table once LoadLibOpenJPEG has succeeded.
const TLibOpenJPEG& OpenJPEGLib();
