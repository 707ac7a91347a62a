# The rules for the project's CMake, for Debian's cmake-lint (package cmake-format, 0.6.13 on
# Debian 12 and 13), which scripts/checks.sh runs on every CMake file. cmake-format itself does
# not lay the files out: 0.6.13 does not know some of CMake 3.25's forms (install's
# IMPORTED_RUNTIME_ARTIFACTS), spreads their arguments one per line and refills every comment.
with section("format"):
    # The same width as the C++ (.clang-format). A line that is one quoted string alone (a row
    # of a table, a reason) may be longer: scripts/checks.sh lets it through, since CMake can
    # split a string only with a backslash that ends the line, which makes a row hard to read.
    line_width = 100

with section("lint"):
    disabled_codes = [
        # C0113 wants a COMMENT on each custom command: Ninja already prints what each one makes
        # ("Generating pe_fixture_console_program.exe").
        "C0113",
        # W0105 flags names such as "environment" or "mingw_triplet" that differ from a CMake
        # variable (ENVIRONMENT, MINGW) only by case: ours are lower-case locals, never the
        # built-in.
        "W0105",
    ]
    # Variables of a folder or a function are lower case, as in CMake's own modules; those that
    # a parent hands down, the cache's and the ones a page template reads are upper case.
    local_var_pattern = "[a-z][a-z0-9_]+|[A-Z][0-9A-Z_]+"
    private_var_pattern = "_[0-9a-z_]+"
    public_var_pattern = "[A-Z][0-9A-Z_]+|[a-z][0-9a-z_]+"
    # The end-to-end helpers take a test's target, name, selection, test properties,
    # fixtures and environment (discover_e2e_tests, add_wine_variant): six, not five.
    max_arguments = 6
