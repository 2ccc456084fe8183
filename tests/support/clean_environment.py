"""The environment a program under test gets: of the caller's, the search path and the
sanitizers' options alone. Anything else of the caller's (a pad configuration, TMPDIR, a registry
folder, a key's pass phrase, a trace switch) would steer the program under test."""
import os

PASSED_ON = ("PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS", "LLVM_SYMBOLIZER_PATH")


def clean_environment(**own):
    env = {name: os.environ[name] for name in PASSED_ON if name in os.environ}
    env.setdefault("PATH", "/usr/bin:/bin")
    env.update(own)
    return env
