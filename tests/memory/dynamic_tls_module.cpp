// A library with a small block of dynamic TLS, as LLVM's (24 bytes): loaded with dlopen and not
// marked for static TLS, so glibc allocates the block with malloc on each thread's first access.
#include <array>
#include <cstddef>

namespace {

constexpr std::size_t block_size = 24;
thread_local std::array<char, block_size> block;

}  // namespace

extern "C" char *dynamic_tls_block();

// The calling thread's block, which the first call makes glibc allocate.
extern "C" char *dynamic_tls_block()
{
    return block.data();
}
