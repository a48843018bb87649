// Sound taken from an audio capture device as 16-bit interleaved samples. Every call on the
// device goes through a driver table, which tests replace; the system's driver is ALSA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct TIESoundDriver {
    // Opens the device id for capture. rate and channels are asked for and come back as the
    // device gives them. Nullptr, with error set, when the device cannot be opened so.
    void* (*open)(const std::string& id, int32_t& rate, int32_t& channels, std::string& error);
    void (*close)(void* device);
    // Readies the device to deliver sound from now on, dropping anything it held.
    void (*start)(void* device);
    // Stops the device delivering; what it held is dropped.
    void (*stop)(void* device);
    // Reads at most frames sample frames into samples, waiting at most waitMs for the first:
    // the count read (0: none in time), or a negative error code (-ENODEV: the device went
    // away) with error set.
    long (*read)(void* device, int16_t* samples, size_t frames, int waitMs, std::string& error);
    // Longest time without sound before the device counts as failed.
    int readTimeoutMs;
};

// ALSA: S16_LE interleaved at the rate asked for (else the nearest the device has), overruns
// recovered from; a 5 second read timeout.
const TIESoundDriver& IESystemSoundDriver();
// The driver graphs use; tests point it at a fake device.
inline const TIESoundDriver* IESoundDriver = &IESystemSoundDriver();
