#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The entry functions of the fuzz targets. Each takes one input and runs it through the real
// code the program uses on that kind of input. The libFuzzer drivers (built with clang and the
// sanitizers) and the replay test of the kept inputs (built with the normal compiler) call the
// same functions, so an input that once failed stays tested in every build.
//
// An entry returns 0. Besides crashes, each checks what must hold whatever the input (a reply
// handler is called exactly once, a written value reads back, ...) and stops the process through
// fuzzFailure when that does not hold, so the fuzzer keeps the input.
//
// The entries need a Qt application object; the caller makes one (a QGuiApplication under the
// offscreen platform, for the report target's fonts) before the first call.
namespace FuzzTargets {

int scaleReply(const std::uint8_t* data, std::size_t size);
int dbfTable(const std::uint8_t* data, std::size_t size);
int settingsFile(const std::uint8_t* data, std::size_t size);
int reportTemplate(const std::uint8_t* data, std::size_t size);

[[noreturn]] inline void fuzzFailure(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace FuzzTargets
