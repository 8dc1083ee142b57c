#pragma once

// The converter's exit statuses, as --help and the manual page give them.
enum ExitCode
{
    Done = 0,
    Failed = 1,
    BadArguments = 2
};
