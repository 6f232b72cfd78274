// userconvert: turns a zorvane.usr of the older 44-byte records into one of 48-byte records
// (points 0), keeping the old file as zorvaneu.bak. Silent when it succeeds.
#pragma once

// The whole run. Returns the exit code; a file failure is thrown as ToolFileFailure.
int run_userconvert();
