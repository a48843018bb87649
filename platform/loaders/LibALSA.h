// ALSA, opened on first use: sound output and the listing and capture of sound devices.
#pragma once

#include <alsa/asoundlib.h>

#include <string>

#include "loaders/DynamicLibrary.h"

#define FW_LIBALSA_FUNCTIONS(X)                                                                        \
    X(snd_lib_error_set_handler) X(snd_strerror)                                                        \
    X(snd_pcm_open) X(snd_pcm_close) X(snd_pcm_set_params) X(snd_pcm_writei) X(snd_pcm_readi)            \
    X(snd_pcm_recover) X(snd_pcm_drop) X(snd_pcm_prepare) X(snd_pcm_start) X(snd_pcm_wait)               \
    X(snd_pcm_hw_params_malloc) X(snd_pcm_hw_params_free) X(snd_pcm_hw_params_any) X(snd_pcm_hw_params)  \
    X(snd_pcm_hw_params_set_access) X(snd_pcm_hw_params_set_format) X(snd_pcm_hw_params_set_channels_near) \
    X(snd_pcm_hw_params_set_rate_near) X(snd_pcm_hw_params_set_buffer_time_near)                         \
    X(snd_card_next) X(snd_ctl_open) X(snd_ctl_close) X(snd_ctl_card_info_malloc)                        \
    X(snd_ctl_card_info_free) X(snd_ctl_card_info) X(snd_ctl_card_info_get_name)                         \
    X(snd_ctl_pcm_next_device) X(snd_ctl_pcm_info) X(snd_pcm_info_malloc) X(snd_pcm_info_free)           \
    X(snd_pcm_info_set_device) X(snd_pcm_info_set_subdevice) X(snd_pcm_info_set_stream)                  \
    X(snd_pcm_info_get_name)

struct TLibALSA {
    FW_LIBALSA_FUNCTIONS(FW_LIBRARY_MEMBER)
};

// The functions, loaded on the first call from any thread; nullptr when the library is missing,
// with the reason in Error when given.
const TLibALSA* LoadLibALSA(std::string* error = nullptr);
// The table once LoadLibALSA has succeeded.
const TLibALSA& ALSALib();
