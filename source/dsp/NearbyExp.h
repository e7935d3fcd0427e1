#pragma once

#include <cmath>
#include <limits>

/** e^x and e^-x in double precision for an argument that mostly moves in small steps.

    The library exponential is taken at an anchor; while the argument stays within 0.01 of
    it, both values come from the anchor's by a fourth-order Taylor factor, whose remainder
    is below 1e-12 relative there (0.01^5 / 120 times e^0.01). A larger step re-anchors. The
    bells' gains are redesigned every sample but drift by far less than that per sample, so
    the library call runs only when the tracker jumps to a new peak.
*/
class NearbyExp
{
public:
    struct Pair
    {
        double value;      // e^x
        double reciprocal; // e^-x
    };

    /** Forgets the anchor: the next call takes the library exponential, as the first one does. */
    void reset() noexcept
    {
        anchor = std::numeric_limits<double>::quiet_NaN();
        anchorValue = anchorReciprocal = 1.0;
    }

    Pair evaluate (double x) noexcept
    {
        const double d = x - anchor;

        // Written so that the first call (a NaN anchor) and any non-finite step re-anchor.
        if (! (std::abs (d) <= 0.01))
        {
            anchor = x;
            anchorValue = std::exp (x);
            anchorReciprocal = std::exp (-x);
            return { anchorValue, anchorReciprocal };
        }

        return { anchorValue * taylor (d), anchorReciprocal * taylor (-d) };
    }

    /** e^x alone, for a caller that needs no reciprocal: the same anchor and the same bound. */
    double value (double x) noexcept
    {
        const double d = x - anchor;

        if (! (std::abs (d) <= 0.01))
        {
            anchor = x;
            anchorValue = std::exp (x);
            anchorReciprocal = 1.0 / anchorValue;
            return anchorValue;
        }

        return anchorValue * taylor (d);
    }

private:
    static double taylor (double d) noexcept
    {
        return 1.0 + d * (1.0 + d * (0.5 + d * (1.0 / 6.0 + d * (1.0 / 24.0))));
    }

    double anchor = std::numeric_limits<double>::quiet_NaN();
    double anchorValue = 1.0, anchorReciprocal = 1.0;
};
