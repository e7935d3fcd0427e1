#pragma once

#include "ValidationContext.h"

/** The host's side of the lifecycle done badly or restlessly: audio before preparation,
    the same preparation again and again, changing configurations with audio straight
    after, release and re-prepare cycles. Afterwards the instance must play as a fresh one. */
class LifecycleCheck
{
public:
    explicit LifecycleCheck (ValidationContext& c) : context (c) {}
    void run();

private:
    void processBeforePreparation();
    void churn();

    ValidationContext& context;
};
