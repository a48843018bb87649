// Sound capture through ALSA.

#include "imageio/iedsSoundCapture.h"

#include <cerrno>
#include <memory>

#include "imageio/iedsAudio.h"
#include "loaders/LibALSA.h"

namespace {

snd_pcm_t* Pcm(void* device) { return static_cast<snd_pcm_t*>(device); }

std::string AlsaError(const char* what, int code) { return std::string(what) + ": " + ALSALib().snd_strerror(code); }

// A rate or channel count of 0 or below asks for 44100 Hz stereo. The _near setters move wantRate
// and wantChannels to values the device has, and snd_pcm_hw_params commits them, so asking 48000
// of a device with only 44100 returns rate 44100. Each failure closes the PCM before nullptr is
// returned.
void* AlsaOpen(const std::string& id, int32_t& rate, int32_t& channels, std::string& error) {
    std::string missing;
    if (LoadLibALSA(&missing) == nullptr) {
        error = "the sound device cannot be opened: " + missing;
        return nullptr;
    }
    IESilenceAlsa();
    snd_pcm_t* pcm = nullptr;
    int result = ALSALib().snd_pcm_open(&pcm, id.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (result < 0) {
        error = AlsaError("the sound device cannot be opened", result);
        return nullptr;
    }
    snd_pcm_hw_params_t* made = nullptr;
    if ((result = ALSALib().snd_pcm_hw_params_malloc(&made)) < 0) {
        error = AlsaError("the sound device cannot be opened", result);
        ALSALib().snd_pcm_close(pcm);
        return nullptr;
    }
    // owned frees the parameters on every return below, the successful one included.
    const std::unique_ptr<snd_pcm_hw_params_t, void (*)(snd_pcm_hw_params_t*)> owned(made, ALSALib().snd_pcm_hw_params_free);
    snd_pcm_hw_params_t* params = owned.get();
    unsigned wantRate = unsigned(rate > 0 ? rate : 44100), wantChannels = unsigned(channels > 0 ? channels : 2);
    // A buffer of half a second: the capture thread reads far more often than that.
    unsigned bufferTime = 500000;
    if ((result = ALSALib().snd_pcm_hw_params_any(pcm, params)) < 0 ||
        (result = ALSALib().snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (result = ALSALib().snd_pcm_hw_params_set_format(pcm, params, SND_PCM_FORMAT_S16_LE)) < 0 ||
        (result = ALSALib().snd_pcm_hw_params_set_channels_near(pcm, params, &wantChannels)) < 0 ||
        (result = ALSALib().snd_pcm_hw_params_set_rate_near(pcm, params, &wantRate, nullptr)) < 0 ||
        (result = ALSALib().snd_pcm_hw_params_set_buffer_time_near(pcm, params, &bufferTime, nullptr)) < 0 ||
        (result = ALSALib().snd_pcm_hw_params(pcm, params)) < 0) {
        error = AlsaError("the sound device refuses 16-bit interleaved samples", result);
        ALSALib().snd_pcm_close(pcm);
        return nullptr;
    }
    // A device that only offers more than two channels passes the setters but is refused here.
    if (wantChannels < 1 || wantChannels > 2 || wantRate == 0) {
        error = "the sound device gives neither mono nor stereo sound";
        ALSALib().snd_pcm_close(pcm);
        return nullptr;
    }
    rate = int32_t(wantRate);
    channels = int32_t(wantChannels);
    return pcm;
}

void AlsaClose(void* device) { ALSALib().snd_pcm_close(Pcm(device)); }

// Dropping and then preparing brings the PCM to its prepared state from whatever state it was in,
// discarding held samples; the explicit start begins capture without waiting for the first read.
void AlsaStart(void* device) {
    ALSALib().snd_pcm_drop(Pcm(device));
    ALSALib().snd_pcm_prepare(Pcm(device));
    ALSALib().snd_pcm_start(Pcm(device));
}

void AlsaStop(void* device) { ALSALib().snd_pcm_drop(Pcm(device)); }

// snd_pcm_wait gives 0 on timeout, above 0 when samples are ready and below 0 on error. A read
// that still finds nothing returns -EAGAIN, as the PCM was opened non-blocking, and counts as none
// in time.
long AlsaRead(void* device, int16_t* samples, size_t frames, int waitMs, std::string& error) {
    snd_pcm_t* pcm = Pcm(device);
    int result = ALSALib().snd_pcm_wait(pcm, waitMs);
    if (result == 0) return 0;
    if (result > 0) {
        const snd_pcm_sframes_t count = ALSALib().snd_pcm_readi(pcm, samples, frames);
        if (count >= 0) return long(count);
        if (count == -EAGAIN) return 0;
        result = int(count);
    }
    // An overrun or a suspend is recovered from (the samples lost are lost); anything else fails.
    if ((result == -EPIPE || result == -ESTRPIPE || result == -EINTR) && ALSALib().snd_pcm_recover(pcm, result, 1) == 0) {
        // Recovery prepares the PCM again, so capture is started anew; the caller sees 0, as if
        // nothing had arrived.
        ALSALib().snd_pcm_start(pcm);
        return 0;
    }
    error = AlsaError("the sound device failed", result);
    return result < 0 ? result : -EIO;
}

}  // namespace

const TIESoundDriver& IESystemSoundDriver() {
    // One table for the whole program, built on the first call.
    static const TIESoundDriver driver{AlsaOpen, AlsaClose, AlsaStart, AlsaStop, AlsaRead, 5000};
    return driver;
}
