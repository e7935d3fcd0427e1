#pragma once

#include "ValidationContext.h"

/** Opens and closes the editor over and over while another thread keeps audio
    running, moving the controls in between, as a user browsing a session does. */
class EditorCheck
{
public:
    explicit EditorCheck (ValidationContext& c) : context (c) {}
    void run();

private:
    ValidationContext& context;
};
