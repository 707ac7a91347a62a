// The sanitize preset's own test for intercept_tls_get_addr=0: a thread's dynamic TLS block that
// starts 16 bytes into a page, as one of LLVM's does whenever llvmpipe compiles a shader in the
// program's main thread. Debian 12's sanitizer run-time reads the 16 bytes before such a block as
// its size and start, and LeakSanitizer's tracer then dies at exit ("Tracer caught signal 11").
// The program must end with 0: it loses nothing. It ends with 2 when it could not place the block.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

using BlockFn = char *(*)();

constexpr std::size_t block_size = 24;     // the module's, as LLVM's
constexpr std::uintptr_t chunk_size = 48;  // the allocator's size class for it
constexpr std::uintptr_t page_size = 4096;
constexpr std::uintptr_t misread_offset = 16;  // where the run-time guesses a header before it
constexpr int most_blocks = 100000;

// Takes blocks of the TLS block's size until the allocator's next one starts misread_offset into
// a page; returns them, to be freed after the TLS block is taken.
std::vector<void *> fill_up_to_a_page_start()
{
    std::vector<void *> taken;
    taken.reserve(most_blocks);
    for (int i = 0; i < most_blocks; ++i) {
        void *block = std::malloc(block_size);
        taken.push_back(block);
        if ((reinterpret_cast<std::uintptr_t>(block) + chunk_size) % page_size == misread_offset) {
            break;
        }
    }
    return taken;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: dynamic-tls MODULE\n";
        return 1;
    }
    void *module = dlopen(argv[1], RTLD_NOW);
    auto take_block =
        module == nullptr ? nullptr : reinterpret_cast<BlockFn>(dlsym(module, "dynamic_tls_block"));
    if (take_block == nullptr) {
        std::cerr << "cannot load " << argv[1] << ": " << dlerror() << "\n";
        return 1;
    }
    std::vector<void *> taken = fill_up_to_a_page_start();
    const auto tls = reinterpret_cast<std::uintptr_t>(take_block());
    for (void *block : taken) {
        std::free(block);
    }
    if (tls % page_size != misread_offset) {
        std::cerr << "the TLS block starts " << tls % page_size << " bytes into its page, not "
                  << misread_offset << "\n";
        return 2;
    }
    return 0;
}
