#pragma once

#include <QString>
#include <exception>

// The message the user is shown for an error, whichever front end or thread met it. Never
// empty, and never throws: a message that cannot be built is reported as out of memory.
QString errorMessage(std::exception_ptr error) noexcept;
