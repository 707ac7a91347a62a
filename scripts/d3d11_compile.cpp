// Compiles one HLSL shader to Direct3D bytecode with the d3dcompiler_47.dll found the usual way
// (beside this program, then in the system folder), as the Windows SDK's fxc does for SDL's
// compile_shaders.bat: d3d11_compile PROFILE SOURCE OUTPUT. Entry point main, fxc's default
// optimisation; #include is looked up beside SOURCE. OUTPUT gets the bytecode, raw; on failure the
// compiler's messages go to standard error and the status is 1. Built with MinGW-w64 and run under
// Wine by scripts/d3d11-shaders.sh; it is a tool of the set-up, never shipped.
#include <d3dcompiler.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using CompileFunction = HRESULT(WINAPI *)(const void *, SIZE_T, const char *,
                                          const D3D_SHADER_MACRO *, ID3DInclude *, const char *,
                                          const char *, UINT, UINT, ID3DBlob **, ID3DBlob **);

void print_blob(ID3DBlob *blob)
{
    if (blob != nullptr) {
        std::fwrite(blob->GetBufferPointer(), 1, blob->GetBufferSize(), stderr);
        std::fputc('\n', stderr);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fputs("usage: d3d11_compile PROFILE SOURCE OUTPUT\n", stderr);
        return 2;
    }
    const char *profile = argv[1];
    const char *source_path = argv[2];
    const char *output_path = argv[3];

    std::ifstream in(source_path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", source_path);
        return 1;
    }
    const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    HMODULE compiler = LoadLibraryA("d3dcompiler_47.dll");
    if (compiler == nullptr) {
        std::fprintf(stderr, "cannot load d3dcompiler_47.dll (error %lu)\n", GetLastError());
        return 1;
    }
    // GetProcAddress returns a generic function pointer; D3DCompile's type is the documented one.
    auto compile = reinterpret_cast<CompileFunction>(
        reinterpret_cast<void *>(GetProcAddress(compiler, "D3DCompile")));
    if (compile == nullptr) {
        std::fputs("d3dcompiler_47.dll has no D3DCompile\n", stderr);
        return 1;
    }

    ID3DBlob *code = nullptr;
    ID3DBlob *messages = nullptr;
    const HRESULT result =
        compile(source.data(), source.size(), source_path, nullptr,
                D3D_COMPILE_STANDARD_FILE_INCLUDE, "main", profile, 0, 0, &code, &messages);
    print_blob(messages);
    if (FAILED(result) || code == nullptr) {
        std::fprintf(stderr, "%s: compiling for %s failed (HRESULT 0x%08lx)\n", source_path,
                     profile, static_cast<unsigned long>(result));
        return 1;
    }
    std::ofstream out(output_path, std::ios::binary);
    out.write(static_cast<const char *>(code->GetBufferPointer()),
              static_cast<std::streamsize>(code->GetBufferSize()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", output_path);
        return 1;
    }
    return 0;
}
