#pragma once

#include <functional>
#include <vector>

#include "ClapHost.h"

using Channels = std::vector<std::vector<float>>;

/** Block lengths that cover `total` samples in pieces of `size` (the last one shorter). */
inline std::vector<uint32_t> blocksOf (size_t total, uint32_t size)
{
    std::vector<uint32_t> lengths;
    for (size_t done = 0; done < total; done += size)
        lengths.push_back ((uint32_t) std::min<size_t> (size, total - done));
    return lengths;
}

/** Runs `input` through the plug-in in blocks of the given lengths; `beforeBlock` (block index,
    first sample) may queue events for that block. Returns the output, one vector per channel. */
inline Channels render (ClapInstance& plugin, const Channels& input, const std::vector<uint32_t>& lengths,
                        const std::function<void (size_t, size_t)>& beforeBlock = {})
{
    Channels output (input.size(), std::vector<float> (input[0].size()));
    std::vector<const float*> in (input.size());
    std::vector<float*> out (input.size());

    size_t start = 0;
    for (size_t b = 0; b < lengths.size(); ++b)
    {
        if (beforeBlock)
            beforeBlock (b, start);

        for (size_t c = 0; c < input.size(); ++c)
        {
            in[c] = input[c].data() + start;
            out[c] = output[c].data() + start;
        }

        plugin.process (in.data(), out.data(), lengths[b]);
        start += lengths[b];
    }

    return output;
}

inline Channels stereo (std::vector<float> left, float rightGain = 0.8f)
{
    std::vector<float> right (left);
    for (auto& x : right)
        x *= rightGain;
    return { std::move (left), std::move (right) };
}
