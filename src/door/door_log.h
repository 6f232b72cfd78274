// SPDX-License-Identifier: MIT
// Fatal errors with $door.err, the exit hook, and the file copy of the door's own files.
#pragma once

#include <exception>
#include <string>
#include <string_view>

inline constexpr int FATAL_EXIT_CODE = 99;
inline constexpr std::string_view ERROR_FILE = "$door.err";

// Copies a file; a full disk removes the copy and logs "Sorry, no disk space for ".
// True when the copy completed.
[[nodiscard]] bool copy_file(std::string_view from, std::string_view to);

[[noreturn]] void fatal_error(std::string_view message);
[[noreturn]] void error_exit(std::string_view message);
[[noreturn]] void cant_open();
// Why the door's configuration file could not be read (status: the DOS error): named with the
// directory it was looked for in, since a BBS that starts the door elsewhere than its door
// directory is the usual cause.
std::string config_failure_text(int status);

// main()'s catch hands the exception here. A ProgramEnd passes through with its code; a
// RuntimeError or any other exception becomes fatal_error("Runtime error: ...") (99) once
// door_open has installed the hook; before that it is the ordinary end with code 99.
int exit_hook(std::exception_ptr failure);
// The report text for a run-time failure: "Runtime error: " code " PC=" SSSS ":" OOOO.
std::string runtime_error_text(int code, unsigned segment, unsigned offset);
