#include <gtest/gtest.h>

#include "dsp/SampleDelay.h"

#include <numeric>
#include <vector>

// A block goes through the ring as copies; it must give what a step per sample gives, at every
// delay the ring holds, in place and not, and for blocks longer than the ring can take at once.
TEST (SampleDelay, BlocksMatchTheSampleBySampleDelay)
{
    constexpr int maximumDelay = 40; // a ring of 64
    for (int delay : { 0, 1, 17, 40, 63 })
        for (int blockLength : { 1, 7, 24, 63, 64, 65, 200 })
        {
            SCOPED_TRACE (testing::Message() << "delay " << delay << ", blocks of " << blockLength);
            SampleDelay perSample, inPlace, outOfPlace;
            for (auto* d : { &perSample, &inPlace, &outOfPlace })
            {
                d->prepare (2, maximumDelay);
                d->setDelay (delay);
            }

            std::vector<float> input (1000);
            std::iota (input.begin(), input.end(), 1.0f);

            for (size_t start = 0; start < input.size(); start += (size_t) blockLength)
            {
                const int count = std::min (blockLength, (int) (input.size() - start));
                std::vector<float> expected (input.begin() + (std::ptrdiff_t) start, input.begin() + (std::ptrdiff_t) start + count);
                std::vector<float> inPlaceBlock = expected, outOfPlaceBlock ((size_t) count);
                for (auto& x : expected)
                    x = perSample.process (1, x);

                inPlace.process (1, inPlaceBlock.data(), count);
                outOfPlace.process (1, input.data() + start, outOfPlaceBlock.data(), count);
                ASSERT_EQ (inPlaceBlock, expected) << "from sample " << start;
                ASSERT_EQ (outOfPlaceBlock, expected) << "from sample " << start;
            }
        }
}
