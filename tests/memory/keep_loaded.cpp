// Preloaded into the program under the sanitizers: it makes dlclose keep every library mapped.
// The library unloads its platform libraries (Mesa's driver among them) at SDL_Quit, before
// LeakSanitizer looks at the heap; a library that is gone leaves its allocations with no module
// name, which a suppression cannot match and a reader cannot judge. Kept mapped, each is named.
#include <dlfcn.h>

extern "C" int dlclose([[maybe_unused]] void *handle)
{
    return 0;
}
