// A shared library that is no in-process server: it has no registration entry points.
extern "C" __attribute__((visibility("default"))) int regsvr_test_plain_value() { return 1; }
