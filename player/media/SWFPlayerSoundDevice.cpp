// The platform's sound output: ALSA's default playback device, opened on first use. Writes do
// not block: when the device's buffer is full the surplus is dropped, so that a slow device
// never holds up the frames.
#include "loaders/LibALSA.h"
#include "player/media/SWFPlayerSound.h"

namespace {

// Errors of a machine without sound are not worth a line on the console.
void QuietErrors(const char*, int, const char*, int, const char*, ...) {}

class TALSASoundSink : public TSWFSoundSink {
public:
    explicit TALSASoundSink(snd_pcm_t* Device) : Device_(Device) {}
    ~TALSASoundSink() override { ALSALib().snd_pcm_close(Device_); }

    void Write(const int16_t* Samples, size_t Frames) override {
        while (Frames > 0) {
            const snd_pcm_sframes_t written = ALSALib().snd_pcm_writei(Device_, Samples, Frames);
            if (written == -EAGAIN) return;
            if (written < 0) {
                // An underrun or a suspend: recover once, else give up this stretch.
                if (ALSALib().snd_pcm_recover(Device_, int(written), 1) < 0) return;
                continue;
            }
            Samples += size_t(written) * 2;
            Frames -= size_t(written);
        }
    }

private:
    snd_pcm_t* Device_;
};

}  // namespace

std::unique_ptr<TSWFSoundSink> OpenSoundDevice() {
    if (!LoadLibALSA()) return nullptr;
    const TLibALSA& alsa = ALSALib();
    alsa.snd_lib_error_set_handler(QuietErrors);
    snd_pcm_t* device = nullptr;
    if (alsa.snd_pcm_open(&device, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) != 0) return nullptr;
    // A fifth of a second of latency: enough to ride over a late timer tick.
    if (alsa.snd_pcm_set_params(device, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2,
                                unsigned(kSoundOutputRate), 1, 200000) != 0) {
        alsa.snd_pcm_close(device);
        return nullptr;
    }
    return std::make_unique<TALSASoundSink>(device);
}
