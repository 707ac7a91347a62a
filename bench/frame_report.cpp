/*
 * Creates the memory file that carries the counter's figures to the probe, and builds the
 * variables that lead the counter to it. The object owns both descriptor and mapping until
 * destruction. counter_environment changes nothing itself: the forked child sets the returned
 * pairs before exec.
 */
#include "frame_report.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

// Flags of 0 leave close-on-exec off, so the descriptor keeps its number across exec.
SharedFrameReport::SharedFrameReport() : fd_(memfd_create("frame-report", 0))
{
    // A new memory file is empty; growing it gives zero bytes, so presents starts at 0.
    if (fd_ < 0 || ftruncate(fd_, sizeof(FrameReport)) != 0) {
        throw std::runtime_error("cannot make the frame report's memory file");
    }
    void *mapped = mmap(nullptr, sizeof(FrameReport), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (mapped == MAP_FAILED) {
        // The destructor does not run when the constructor throws.
        close(fd_);
        throw std::runtime_error("cannot map the frame report's memory file");
    }
    page_ = static_cast<FrameReport *>(mapped);
}

SharedFrameReport::~SharedFrameReport()
{
    munmap(page_, sizeof(FrameReport));
    close(fd_);
}

Environment counter_environment(const std::string &counter_path, const SharedFrameReport &report,
                                const CounterRequests &requests)
{
    // The counter goes after what this process was given to preload: a sanitizer's run-time,
    // when there is one, must stay first.
    const char *inherited = std::getenv("LD_PRELOAD");
    // An empty value counts as none, which avoids a leading colon; "a.so" gives "a.so:" plus
    // counter_path.
    const bool has_inherited = inherited != nullptr && *inherited != '\0';
    Environment environment = {
        {"LD_PRELOAD", has_inherited ? std::string(inherited) + ":" + counter_path : counter_path},
        {frame_report_env, std::to_string(report.descriptor())},
    };
    if (requests.stop_after != 0) {
        environment.emplace_back(stop_after_env, std::to_string(requests.stop_after));
    }
    if (requests.callgrind_from != 0) {
        environment.emplace_back(callgrind_from_env, std::to_string(requests.callgrind_from));
    }
    return environment;
}
