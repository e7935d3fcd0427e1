#pragma once

// A host with nothing of its own between it and the plug-in: it opens the built binary with
// the dynamic loader and drives the format's entry points itself, as a DAW does, so what it
// sees (symbol bindings, port values, activation) is what any host sees. No framework code:
// the framework hosts in the validator would hide exactly what these checks look at.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace direct
{
/** A stereo effect behind one of the two formats' entry points. */
class Plugin
{
public:
    virtual ~Plugin() = default;

    /** Processes one block of two channels; numSamples never above the prepared maximum. */
    virtual void process (const float* const* input, float* const* output, int numSamples) = 0;

    /** What a host does when playback stops and starts again: VST3 stops and restarts
        processing, LV2 deactivates and activates. */
    virtual void restart() = 0;

    /** The loaded binary, as the dynamic loader knows it. */
    virtual void* getLibraryHandle() const = 0;
    virtual std::string getLibraryPath() const = 0;
};

std::unique_ptr<Plugin> loadVst3 (const std::string& bundle, double sampleRate, int maximumBlockSize);

/** LV2 with its control ports exposed, for the checks that act as the host on them. */
class Lv2Plugin : public Plugin
{
public:
    /** Ports named in `leftUnconnected` are never connected, as a host may leave optional ports. */
    Lv2Plugin (const std::string& bundle, double sampleRate, int maximumBlockSize,
               const std::vector<std::string>& leftUnconnected = {});
    ~Lv2Plugin() override;

    void process (const float* const* input, float* const* output, int numSamples) override;
    void restart() override;
    void* getLibraryHandle() const override { return library; }
    std::string getLibraryPath() const override { return libraryPath; }

    /** What a host does with an optional port it stops using: connects it to nothing. */
    void disconnect (const std::string& symbol);

    /** The host's value on a control input port, by symbol; the plug-in reads it at the next run. */
    float& port (const std::string& symbol);

    /** Restores a state saved from this or another instance (a host's undo or session reload). */
    struct SavedState
    {
        struct Value
        {
            std::string key, type;
            std::vector<char> bytes;
        };
        std::vector<Value> values;
    };
    SavedState saveState();
    bool restoreState (const SavedState& state);

    /** Loads a factory preset as a host does with a preset that names a program in its state. */
    bool restoreProgram (int program);

    /** A parameter's value as the plug-in itself holds it, read from the state it saves. */
    float parameterValue (const std::string& id);

    uint32_t map (const std::string& uri);
    std::string unmap (uint32_t urid) const;

private:
    struct Port
    {
        uint32_t index = 0;
        std::string symbol;
        bool input = false, audio = false, control = false, atom = false;
        float value = 0.0f;
    };

    void readPorts (const std::string& bundle);
    void connectAll (const std::vector<std::string>& leftUnconnected);
    void runOnce (int numSamples);

    void* library = nullptr;
    std::string libraryPath;
    const void* descriptor = nullptr;
    void* handle = nullptr;
    std::vector<Port> ports;
    std::vector<std::string> uris;
    std::vector<uint64_t> sequenceIn, sequenceOut;
    std::vector<std::vector<float>> audioIn, audioOut;
    int maximumBlockSize = 0;
    struct Features;
    std::unique_ptr<Features> features;
};
} // namespace direct
